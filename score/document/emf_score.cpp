#include "score/document/emf_score.h"

#include "app/common/message_box.h"
#include "platform/resources.h"
#include "platform/service_slot.h"
#include "score/document/enf_format.h"
#include "score/document/enf_messages.h"
#include "score/model/short_rect.h"

namespace {

class NullEnfEngine : public EnfEngineService {
 public:
  void ConvertLegacyCurve(ShortPoint first, ShortPoint second, bool, ShortPoint* a, ShortPoint* b, bool) override {
    a->x = static_cast<int16_t>(first.x + (second.x - first.x) / 3);
    a->y = static_cast<int16_t>(first.y + (second.y - first.y) / 3);
    b->x = static_cast<int16_t>(first.x + 2 * (second.x - first.x) / 3);
    b->y = static_cast<int16_t>(first.y + 2 * (second.y - first.y) / 3);
  }
  void UpdateLyricConnections(ScoreHeader*, int) override {}
  void RebuildTempoBuffer(ScoreHeader*) override {}
};

NullEnfEngine g_nullEngine;
ServiceSlot<EnfEngineService> g_engine{g_nullEngine};

}  // namespace

EnfEngineService& EnfEngine() { return g_engine.Get(); }
EnfEngineService* SetEnfEngineService(EnfEngineService* service) { return g_engine.Install(service); }

int ShowEnfMessage(unsigned id, unsigned type, const QString& arg) {
  QString text = LoadResString(id);
  if (!arg.isNull()) text = text.arg(arg);
  return ShowMessageBoxCaption(enf::kCaption, text, 0, type, nullptr);
}

CEMFScore::CEMFScore(ScoreStore* store) : m_pStore(store) {
  if (store) m_pHeader = StoreGetCurrentHeader(store);
}

void CEMFScore::SetScoreHeader(ScoreHeader* header) {
  SetCurrentScoreStore(m_pStore);
  m_pHeader = header;
}

int CEMFScore::CheckFileVersion() {
  if (enf::IsAcceptedVersion(m_nFileVersion)) return 1;
  ShowEnfMessage(enf::kMsgBadVersion, MB_ICONSTOP);
  return 0;
}
