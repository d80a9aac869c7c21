#include "image/document/image_window_services.h"

#include "platform/service_slot.h"

namespace {
ImageWindowService g_nullImageWindow;
ServiceSlot<ImageWindowService> g_imageWindow{g_nullImageWindow};
ImageDialogsService g_nullImageDialogs;
ServiceSlot<ImageDialogsService> g_imageDialogs{g_nullImageDialogs};
}  // namespace

ImageWindowService& ImageWindow() { return g_imageWindow.Get(); }
ImageWindowService* SetImageWindowService(ImageWindowService* service) { return g_imageWindow.Install(service); }
ImageDialogsService& ImageDialogs() { return g_imageDialogs.Get(); }
ImageDialogsService* SetImageDialogsService(ImageDialogsService* service) { return g_imageDialogs.Install(service); }
