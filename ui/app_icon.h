// The application icon, drawn in code: three bars of the charts' colours on
// the charts' dark blue, under a magnifying glass.
#pragma once

#include <QIcon>

QIcon VelmarkIcon();
