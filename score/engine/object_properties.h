// The Properties mode's values dialog: the playback values of a mark (hairpin and crescendo
// velocities, accelerando and ritenuto tempi, a tempo word's tempo, a dynamic's volume, a slur's
// legato extension, a tuplet's two numbers) for one mark or every mark of its kind, and the defaults
// new marks get.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/text_style_list.h"

// What the values dialog shows and gives back (its fields in order).
struct MarkValuesRequest {
  std::string caption, applyText;
  bool applyToAll = false;
  std::string label1, label2;
  int value1 = 0, value2 = 0;  // slider 1 "start", slider 2 "end" or the only value
  int minimum = 0, maximum = 127;
  int default1 = 0, default2 = 0;
  int factory1 = 0, factory2 = 0;
  bool defaultsChanged = false;  // "Reset Defaults" was pressed
  bool futureFiles = false;      // "Apply these settings in for all future files?"
  bool showNone = false, none = false;
  bool defaultNone = false;  // "None" after "Back to default"
  bool rising = false, falling = false;  // slider 1 kept at or below (above) slider 2
  bool hideSlider1 = false, hideSlider2 = false;
};

// Keeps slider 1 on its side of slider 2 after `moved` (1 or 2) changed, dragging the other along.
void KeepMarkValueOrder(MarkValuesRequest* request, int moved);

// The values new marks get; process-wide, outliving the documents.
struct MarkPlaybackDefaults {
  uint8_t hairpinCrescendoStart = 50, hairpinCrescendoEnd = 105;
  uint8_t hairpinDecrescendoEnd = 50, hairpinDecrescendoStart = 105;
  uint8_t crescendoWordStart = 50, crescendoWordEnd = 105;
  uint8_t decrescendoWordEnd = 50, decrescendoWordStart = 105;
  uint16_t accelerandoStart = 100, accelerandoEnd = 150;
  uint16_t descelerandoStart = 100, descelerandoEnd = 35;
  uint8_t slurExtension = 25;  // low 7 bits the legato extension in percent; bit 7 none
  uint16_t ritenutoStart = 100, ritenutoEnd = 35;
};
MarkPlaybackDefaults& TheMarkPlaybackDefaults();

// What the text style dialog shows and gives back: the score's styles (edited in place), a sample
// text, lyric mode, the chosen style and the styles the user deleted.
struct TextStyleRequest {
  CTextStyleList styles;
  std::string sample;
  bool lyric = false;
  int style = 0;
  std::vector<int> deleted;
};

