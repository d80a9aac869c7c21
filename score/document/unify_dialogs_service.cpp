/*
 * Keeps the current dialogs service in a slot made with a default whose dialogs answer as
 * cancelled or closed.
 */
#include "score/document/unify_dialogs_service.h"

#include "platform/service_slot.h"

namespace {
UnifyDialogsService theNullUnifyDialogs;
ServiceSlot<UnifyDialogsService> g_unifyDialogs{theNullUnifyDialogs};
}  // namespace

UnifyDialogsService& UnifyDialogs() { return g_unifyDialogs.Get(); }
UnifyDialogsService* SetUnifyDialogsService(UnifyDialogsService* service) { return g_unifyDialogs.Install(service); }
