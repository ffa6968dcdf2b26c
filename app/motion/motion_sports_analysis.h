// The analysis page: two plot tabs ("百米冲击跑" with a plot, "400米长跑" empty); nothing plots
// into it yet.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class motionSportsAnalysisClass;
}

class motionSportsAnalysis : public QWidget {
    Q_OBJECT

public:
    // Without parent; the main window places it in a layout.
    motionSportsAnalysis();
    ~motionSportsAnalysis() override;

private:
    std::unique_ptr<Ui::motionSportsAnalysisClass> ui;
};
