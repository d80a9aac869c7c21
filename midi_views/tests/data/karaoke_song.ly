\version "2.24.0"
% A traditional melody with its words for the karaoke view. A word's last syllable is quoted with
% a space after it, as karaoke files carry the spaces between words in their lyric events.
melody = \relative c' {
  \key c \major \time 4/4 \tempo 4 = 96
  c4 c g' g | a a g2 | f4 f e e | d d c2 |
  g'4 g f f | e e d2 | g4 g f f | e e d2 |
  c4 c g' g | a a g2 | f4 f e e | d d c2 \bar "|."
}
words = \lyricmode {
  "Twin" -- "kle " "twin" -- "kle " "lit" -- "tle " "star, "
  "how " "I " "won" -- "der " "what " "you " "are! "
  "Up " "a" -- "bove " "the " "world " "so " "high, "
  "like " "a " "dia" -- "mond " "in " "the " "sky. "
  "Twin" -- "kle " "twin" -- "kle " "lit" -- "tle " "star, "
  "how " "I " "won" -- "der " "what " "you " "are! "
}
\score {
  <<
    \new Voice = "tune" \with { midiInstrument = "flute" } \melody
    \addlyrics \words
    \new Staff \with { midiInstrument = "acoustic grand" } \relative c {
      \clef bass \key c \major \time 4/4
      c1 | f2 c | f,2 c' | g c |
      c1 | g | c | g |
      c1 | f2 c | f,2 c' | g c
    }
  >>
  \layout { }
  \midi { }
}
