#include "midi_views/elst_view.h"
#include "midi_views/karaoke_view.h"
#include "midi_views/over_view.h"

View* MidiViewKinds::CreateView(int viewClass) {
  switch (viewClass) {
    case MidiDocView::kEventList: return new CElstView;
    case MidiDocView::kOverview: return new COverView;
    case MidiDocView::kKaraoke: return new CKaraokeView;
    default: return MidiViewFactory::CreateView(viewClass);
  }
}
