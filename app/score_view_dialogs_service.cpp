#include "app/score_view_dialogs_service.h"

#include "image/document/image_window_services.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/tools/score_option_dialogs.h"
#include "shell/shell_services.h"

namespace {

class ScoreViewDialogs final : public ScoreViewDialogsService {
 public:
  bool RunGoToDialog(GoToRequest& request) override { return RunGoToRequest(request, ShellFrame().MainWindow()); }
};

class ImageDialogs final : public ImageDialogsService {};

ScoreViewDialogs theScoreViewDialogs;
ImageDialogs theImageDialogs;

}  // namespace

ScoreViewDialogsService& ProgramScoreViewDialogs() { return theScoreViewDialogs; }
ImageDialogsService& ProgramImageDialogs() { return theImageDialogs; }
int AskThresholdWithDialog(int proposed) { return proposed; }
