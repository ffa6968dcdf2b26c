/*
 * Builds the page's widgets from its generated form class.
 */
#include "motion/motion_sports_analysis.h"

#include "ui_motionsportsanalysis.h"

motionSportsAnalysis::motionSportsAnalysis()
    : QWidget(nullptr), ui(std::make_unique<Ui::motionSportsAnalysisClass>()) {
    ui->setupUi(this);
}

// Defined here, where the form class is complete, as unique_ptr needs to delete it.
motionSportsAnalysis::~motionSportsAnalysis() = default;
