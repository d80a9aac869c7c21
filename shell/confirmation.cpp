/*
 * Shows an OK/Cancel question while the shared flag is on, and turns that flag off if the user
 * ticks the box.
 */
#include "shell/confirmation.h"

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/resources.h"

namespace {
constexpr unsigned kAppTitle = 57344;
constexpr unsigned kDoNotDisplayAgain = 30;
}  // namespace

int AskConfirmation(unsigned messageId, const QString& argument) {
  if (!(theApplicationSettings.flags & kAppShowConfirmations)) return IDOK;
  QString text = LoadResString(messageId);
  text.replace(QStringLiteral("%1"), argument);
  int ticked = 0;
  const int result = ShowMessageBoxCaption(kAppTitle, text, kDoNotDisplayAgain, MB_OKCANCEL, &ticked);
  // The tick counts whichever button was pressed: Cancel with a tick also makes later calls return
  // IDOK at once.
  if (ticked) {
    theApplicationSettings.flags &= ~kAppShowConfirmations;
  } else {
    theApplicationSettings.flags |= kAppShowConfirmations;
  }
  return result;
}
