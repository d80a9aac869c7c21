\version "2.24.0"
\header { tagline = ##f }
% Time signatures after the treble clef, one per line, and a change of time at a barline inside
% each line; make_time_pages.sh sets the staff size.
\paper { indent = 0 ragged-right = ##f paper-height = 500\mm top-margin = 10\mm bottom-margin = 10\mm }
\layout {
  \context { \Score \omit BarNumber }
  \context { \Staff explicitClefVisibility = #end-of-line-invisible
              \override TimeSignature.break-visibility = #end-of-line-invisible }
}
timeLines = {
  \time 2/4 c''4 d'' | \time 3/4 e''4 f'' g'' | \break
  \time 3/4 c''4 d'' e'' | \time 4/4 c''4 d'' e'' f'' | \break
  \numericTimeSignature \time 4/4 c''4 d'' e'' f'' | \time 5/4 c''4 d'' e'' f'' g'' | \break
  \time 5/4 c''4 d'' e'' f'' g'' | \time 6/8 c''8 d'' e'' f'' g'' a'' | \break
  \time 6/8 c''8 d'' e'' f'' g'' a'' | \time 9/8 c''8 d'' e'' f'' g'' a'' b'' c''' d''' | \break
  \time 9/8 c''8 d'' e'' f'' g'' a'' b'' c''' d''' | \time 12/8 c''8 d'' e'' f'' g'' a'' b'' c''' d''' e''' f''' g''' | \break
  \time 12/8 c''8 d'' e'' f'' g'' a'' b'' c''' d''' e''' f''' g''' | \time 3/16 c''16 d'' e'' | \break
  \time 3/16 c''16 d'' e'' | \defaultTimeSignature \time 4/4 c''4 d'' e'' f'' | \break
  \time 4/4 c''4 d'' e'' f'' | \time 2/2 c''2 d'' | \break
  \time 2/2 c''2 d'' | \numericTimeSignature \time 2/4 c''4 d'' \bar "|."
}
