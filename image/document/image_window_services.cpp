/*
 * Keeps one process-wide slot for the image window's shell service, constructed over a service
 * that does nothing.
 */
#include "image/document/image_window_services.h"

#include "platform/service_slot.h"

namespace {
ImageWindowService g_nullImageWindow;
ServiceSlot<ImageWindowService> g_imageWindow{g_nullImageWindow};
}  // namespace

ImageWindowService& ImageWindow() { return g_imageWindow.Get(); }
ImageWindowService* SetImageWindowService(ImageWindowService* service) { return g_imageWindow.Install(service); }
