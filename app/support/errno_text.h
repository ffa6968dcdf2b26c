#pragma once

#include <QString>

// The system's text for an errno value, as the messages show it.
QString errnoText(int error);
