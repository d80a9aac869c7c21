/*
 * Keeps one slot for the ScoreViewLinks service, built over a plain base-class object, and has the
 * two page image defaults ask the document, any nonzero answer meaning true.
 */
#include "score/document/score_view_links.h"

#include "platform/service_slot.h"
#include "score/document/emf_doc.h"

namespace {
ScoreViewLinks g_nullViewLinks;
ServiceSlot<ScoreViewLinks> g_viewLinks{g_nullViewLinks};
}  // namespace

ScoreViewLinks& ViewLinks() { return g_viewLinks.Get(); }
ScoreViewLinks* SetScoreViewLinks(ScoreViewLinks* service) { return g_viewLinks.Install(service); }

bool ScoreViewLinks::HasImageForPage(CEMFDoc& doc, int row) { return doc.HasImageForPage(row) != 0; }
bool ScoreViewLinks::ResolveRowPageImage(CEMFDoc& doc, int row) { return doc.ResolveRowPageImage(row) != 0; }
