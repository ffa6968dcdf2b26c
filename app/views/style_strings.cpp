/*
 * Defines the shared style sheets as constant strings, each a set of rules for one widget type
 * and, for buttons and tabs, a second rule for the hovered or selected state. Adjacent literals
 * join without a separator, so a break may fall inside a value. The initialisation order of
 * globals across source files is not fixed, so no other global's initialiser should read them.
 */
#include "views/style_strings.h"

// Hovering changes only the background, from rgb(39, 64, 139) to rgb(50, 157, 253); the other
// hover properties repeat the base rule.
const QString g_styleButtonBlue = QStringLiteral(
    "QPushButton{font-family:Microsoft YaHei UI;width:100px;height:30px;background-color:rgb(39, 64, "
    "139);color:rgb(255, 255, 255);border-radius:2px;font-size:13px;}QPushButton:hover{font-family:"
    "Microsoft YaHei UI;background-color:rgb(50, 157, 253);color:rgb(255, 255, 255);border-radius:2px;"
    "font-size:13px;}");

// The hover rule names no font, so the base rule's family still applies.
const QString g_styleButtonNavy = QStringLiteral(
    "QPushButton{font-family:Microsoft YaHei;width:100px;height:30px;background-color:rgb(54, 78, 111);"
    "color:rgb(255, 255, 255);border-radius:2px;}QPushButton:hover{background-color:rgb(50, 157, 253);"
    "color:rgb(255, 255, 255);border-radius:2px;}");

const QString g_styleLabel =
    QStringLiteral("QLabel{font-family:Microsoft YaHei;color:rgb(0, 0, 0);font-size:10px;}");

// Only the hover rule sets a width and height here.
const QString g_styleButtonLight = QStringLiteral(
    "QPushButton{font-family:Microsoft YaHei;font-size:13px;background-color:rgb(214,219,233);border:1px "
    "solid rgb(173,173,173);border-radius:0px;}QPushButton:hover{font-family:Microsoft YaHei;font-size:"
    "13px;background-color:rgb(190,230,253);border:1px solid rgb(60,127,177);color:rgb(0,0,0);width:80px;"
    "height:23px;}");

const QString g_styleTabBar = QStringLiteral(
    "QTabBar::tab{background-color:rgb(0, 64, 115);width:75px;height:27px;border-radius:2px;color:rgb(255,"
    " 255, 255);margin-left:2px;font-family:Microsoft YaHei UI;font-size:13px;font-weight:bold;letter-"
    "spacing:2px;}QTabBar::tab:selected{color:#FFFFFF;background-color:rgb(50,157,253);}");

// Equal to g_styleTabBar except for the tab width, so a change of colour or font belongs in both.
const QString g_styleTabBarWide = QStringLiteral(
    "QTabBar::tab{background-color:rgb(0, 64, 115);width:150px;height:27px;border-radius:2px;color:rgb("
    "255, 255, 255);margin-left:2px;font-family:Microsoft YaHei UI;font-size:13px;font-weight:bold;letter-"
    "spacing:2px;}QTabBar::tab:selected{color:#FFFFFF;background-color:rgb(50,157,253);}");

const QString g_styleTable = QStringLiteral("QTableWidget{font-size:12px;font-family:Microsoft YaHei UI;}");

// Equal to g_styleButtonLight except for the font size, which must be changed in both rules or the
// text would change size under the mouse.
const QString g_styleButtonLightSmall = QStringLiteral(
    "QPushButton{font-family:Microsoft YaHei;font-size:12px;background-color:rgb(214,219,233);border:1px "
    "solid rgb(173,173,173);border-radius:0px;}QPushButton:hover{font-family:Microsoft YaHei;font-size:"
    "12px;background-color:rgb(190,230,253);border:1px solid rgb(60,127,177);color:rgb(0,0,0);width:80px;"
    "height:23px;}");
