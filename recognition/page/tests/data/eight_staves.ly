\version "2.24.0"
#(set-global-staff-size 14)
\header { tagline = ##f }
\paper { indent = 0 system-count = 8 }
phrase = { c''4 d'' e'' f'' | g'' f'' e'' d'' | c'' b' a' g' | a' b' c''2 | }
{
  \time 4/4
  \phrase \phrase \phrase \phrase \phrase \phrase \phrase \phrase
  \phrase \phrase \phrase \phrase \phrase \phrase \phrase \phrase
  \bar "|."
}
