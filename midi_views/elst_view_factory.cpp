/*
 * Creates the view for a view class number and returns it without a parent, or null for a number
 * outside the known range.
 */
#include "midi_views/controller_view.h"
#include "midi_views/elst_view.h"
#include "midi_views/karaoke_view.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/over_view.h"

View* NewMidiView(int viewClass) {
  switch (viewClass) {
    case MidiDocView::kEventList: return new CElstView;
    case MidiDocView::kOverview: return new COverView;
    case MidiDocView::kKaraoke: return new CKaraokeView;
    case MidiDocView::kController: return new CGrCtView;
    default:
      if (viewClass < MidiDocView::kPianoRoll || viewClass > MidiDocView::kController) return nullptr;
      // Classes in the range without a case above share CMidView, which is told its class.
      return new CMidView(viewClass);
  }
}
