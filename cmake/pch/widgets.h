// Precompiled header of the libraries that draw or show windows: the core header and Qt Gui/Widgets.
#pragma once
#ifdef __cplusplus
#include "core.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#endif
