#!/bin/sh
# Engraves votes.ly's systems at 300 dpi as 1-bit G4 TIFFs at staff sizes 16, 20 and 26 pt: two
# piano systems, two choir systems and a piano system with a time signature on one stave only.
# Also votes_sparse.tif (below). A developer step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 26; do
  cat > "$tmp/votes_$size.ly" <<LY
#(set-global-staff-size $size)
\\include "votes.ly"
\\score { \\pianoSystem #'(3 . 4) { c''4 d'' e'' | f''2. } { c4 e g | c2. } }
\\score { \\pianoSystem #'(6 . 8) { c''8 d'' e'' f'' g'' a'' | b''4. c'''4. } { c4. g | c4. e } }
\\score { \\choirSystem #'(4 . 4) { c''4 d'' e'' f'' | g''1 } { a'4 b' c'' d'' | e''1 }
                                  { e'4 f' g' a' | b'1 } { c4 d e f | g1 } }
\\score { \\choirSystem #'(2 . 4) { c''4 d'' | e''2 } { a'4 b' | c''2 } { e'4 f' | g'2 } { c4 d | e2 } }
\\score { \\new PianoStaff << \\new Staff { \\numericTimeSignature \\time 4/4 c''4 d'' e'' f'' | g''1 }
                           \\new Staff { \\clef bass \\omit Staff.TimeSignature c4 e g c' | c1 } >> }
LY
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/votes_$size" "$tmp/votes_$size.ly"
  convert "$tmp/votes_$size.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 \
    "votes_$size.tif"
done
# Two five-stave systems at 20 pt in 3/4: the first shows its time signature on one stave only,
# the second on two (a quarter of the staves and more keep the vote's value).
cat > "$tmp/votes_sparse.ly" <<LY
#(set-global-staff-size 20)
\\include "votes.ly"
fiveStaves = #(define-music-function (shown) (integer?)
  #{ \\new StaffGroup <<
       \\new Staff { \\time 3/4 c''4 d'' e'' | f''2. }
       \\new Staff { \\time 3/4 #(if (< shown 2) #{ \\omit Staff.TimeSignature #} #{ #}) a'4 b' c'' | d''2. }
       \\new Staff { \\omit Staff.TimeSignature \\time 3/4 e'4 f' g' | a'2. }
       \\new Staff { \\omit Staff.TimeSignature \\time 3/4 c'4 d' e' | f'2. }
       \\new Staff { \\clef bass \\omit Staff.TimeSignature \\time 3/4 c4 d e | f2. } >> #})
\\score { \\fiveStaves 1 }
\\score { \\fiveStaves 2 }
LY
lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/votes_sparse" "$tmp/votes_sparse.ly"
convert "$tmp/votes_sparse.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 \
  votes_sparse.tif
