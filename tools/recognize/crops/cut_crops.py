#!/usr/bin/python3
"""Cuts recognition crops out of page-set pages engraved by other engravers: each crop NAME.tif
is a rectangle of a tuned page or of one of its degraded copies (1-bit, Group 4, at the resolution of
the image it is cut from: 200 dpi for page_NN_200, else 300) holding the start of its first system,
and NAME.mid the page's notes (page_set/page_NN.mid) whose onsets lie before the given beat, with
the page's opening time signature. A crop of a later system gives the beat its system starts at
(as the page plays) as a fourth field: its notes from that beat on, moved to start at 0.

  cut_crops.py [NAME ...]

Only pages the page set tunes on are cut (page_set/split.txt); tools/tests/recognize_page_set_test.cpp
holds what each crop must give. Needs ImageMagick's convert and mido, and for the TURNED crops the
recognize tool (ORVANTA_RECOGNIZE, build/tools/recognize beside the sources by default).
"""
import os
import subprocess
import sys

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "..", "page_set")

# name: page image (page_NN or its copy page_NN_rot), rectangle (x, y, width, height in its
# pixels), quarter beats shown. The time_ crops each
# show a numeric time signature of an engraver the digit rules were not made for, then two or
# three measures, so that the later measures' onsets tell whether the signature was read.
CROPS = {
    # abcm2ps's 9/8 after five sharps in the tenor clef, two measures.
    "time_abc_9_8": ("page_14", (0, 220, 1640, 300), 9.0),
    # abcm2ps's 6/8 after five flats, three measures.
    "time_abc_6_8": ("page_50", (0, 210, 1385, 280), 9.0),
    # verovio's 9/8 (Bravura) after two flats, two measures.
    "time_vrv_9_8": ("page_37", (0, 0, 1190, 300), 9.0),
    # abcm2ps's 6/8 at 14 pt after a flat, on the page's copy turned 0.7 degrees (its slanted
    # staff lines cross the digits in steps): the upbeat and the next measure and a half.
    "time_rot_6_8": ("page_53_rot", (0, 150, 1200, 225), 6.0),
    # abcm2ps's 9/8 after five sharps in the tenor clef on the copy turned 0.7 degrees, which the
    # recognition road turns back by shears: the lines step a row inside the digits. Two measures.
    "time_rot_9_8": ("page_14_rot", (0, 220, 2480, 540), 27.0),
    # abcm2ps's 6/8 at 14 pt after a flat, whose lower digit's left stroke and bowl had read as a
    # half note: the upbeat and the next two measures.
    "time_abc_6_8_upbeat": ("page_53", (0, 150, 1200, 225), 6.75),
    # abcm2ps's chord of three half notes on one stem at 14 pt, which had read as a treble clef
    # change: the first system, the upbeat and seven measures of 6/8.
    "clef_abc_open_chord": ("page_53", (0, 150, 2480, 225), 21.75),
    # abcm2ps's piano system whose triplet of eighths on stems down has its 3 below a sloped beam:
    # the upbeat and three measures.
    "triplet_abc_sloped_beam": ("page_38", (0, 130, 1712, 420), 13.0),
    # The same system on the copy with impulse noise, whose thin 3s hold two pixels a column in
    # their lower hooks: the upbeat and two measures, the second with two triplets.
    "triplet_abc_noise_thin_3": ("page_38_noise", (0, 130, 1385, 420), 9.0),
    # The same system on the blurred copy, whose 3s kept only their right strokes, split in two
    # where the middle bar meets them: the upbeat and two measures, the second with two triplets.
    "triplet_abc_blur_worn_3": ("page_38_blur", (0, 130, 1385, 420), 9.0),
    # abcm2ps's piano systems on the blurred copy, whose larger 3s lost their top hook and the
    # stroke into their foot: the first two systems, the upbeat and five measures with four
    # triplets.
    "triplet_abc_blur_piano": ("page_41_blur", (0, 240, 2480, 1000), 21.0),
    # abcm2ps's heads on ledger lines at 14 pt, some with a flat or natural close before them: the
    # first system, its upbeat and four measures.
    "heads_abc_ledger_lines": ("page_38", (0, 130, 2480, 420), 17.0),
    # abcm2ps's piano staves, whose treble and bass clefs follow the system's opening barline by 4
    # pixels: the quarter upbeat and the next measure's first three beats.
    "clefs_abc_piano": ("page_41", (0, 240, 1160, 480), 4.0),
    # abcm2ps's choir of four staves, whose bracket stands before the opening barline: the treble
    # clef of the second staff, where the bracket runs on above and below, and the first measure.
    "clefs_abc_bracket": ("page_47", (0, 240, 1200, 720), 4.5),
    # abcm2ps's choir and quartet systems on the copies turned 0.7 degrees and blurred,
    # where the opening barline or bracket leaves a slanted or blurred fringe column before the
    # staff lines: six sharps after the treble clefs of page 35's turned copy (the upbeat and the
    # first measure), and the choir of page 47's blurred copy (its first measure).
    "clefs_abc_bracket_rot": ("page_35_rot", (0, 240, 1300, 800), 3.75),
    "clefs_abc_bracket_blur": ("page_47_blur", (0, 240, 1200, 720), 4.5),
    # abcm2ps's dotted quarter on a stem down at 200 dpi, where a staff line leaves a pixel beside the
    # stem: the first three measures of 6/8 (no flag read on the dotted quarter).
    "flags_200_dotted": ("page_50_200", (0, 130, 950, 200), 9.0),
    # LilyPond's key signatures, whose sharps have thick slanted bars, at the start of the first
    # system, one measure or two: A major at staff height 66 (read as one sharp) and 92 (the treble
    # staff read as one sharp), D major in the bass clef at 14 pt (not read) and six sharps on four
    # staves with alto and tenor clefs (the upper staves read as three sharps).
    "key_ly_a_major": ("page_09", (0, 40, 990, 330), 3.0),
    "key_ly_a_major_92": ("page_12", (0, 40, 1055, 430), 4.0),
    "key_ly_d_bass": ("page_30", (0, 20, 1140, 240), 3.0),
    "key_ly_six_sharps": ("page_42", (0, 40, 985, 720), 4.0),
    # LilyPond's piano system whose bass has a sixteenth chord on a stem down, its flag just before
    # a quarter note's head, and the same note again later in the measure: page 12's last system.
    "flat_ly_flag_before_head": ("page_12", (0, 1440, 2480, 570), 60.0, 48.0),
    # verovio's half notes in Gootville, whose hollow is a slanted slit, on and between lines:
    # the first four measures in cut time.
    "open_heads_gootville": ("page_31", (0, 20, 1425, 300), 16.0),
    # The same heads left of stems up, below and on the bottom line and on ledger lines, whose slit
    # runs into the stem's edge at its upper end: the first two systems (sixteen measures).
    "open_heads_gootville_below": ("page_31", (0, 20, 2480, 560), 64.0),
    # LilyPond's beamed stems that cross a whole lone staff, from a head just beyond one outer line
    # to the beam at the other: E major at 24 pt, a d' below the staff beamed up to a chord (the
    # first system, four measures), and D major in the bass clef at 14 pt, a g# on the top line
    # beamed down to sixteenths (the first system, four measures).
    "stem_ly_head_below": ("page_01", (0, 40, 2480, 300), 6.0),
    "stem_ly_head_above": ("page_30", (0, 20, 2480, 200), 6.0),
    # LilyPond's flags at 16 pt that cross a staff line: the upbeat's eighth, whose flag rises from
    # its down stem across the bottom line, and the next measure's sixteenths (the upbeat and one
    # measure in 6/8).
    "flag_ly_across_line": ("page_45", (0, 40, 1064, 180), 4.5),
    # LilyPond's piano system at 14 pt whose beam of eighths on stems down runs just below the
    # bottom staff line: the line is no second beam, so the chords stay eighths (the upbeat and
    # three measures of 2/4).
    "beam_ly_along_line": ("page_33", (0, 40, 2480, 330), 7.0),
    # abcm2ps's quarter rest, whose thin top slants smoothly into its body: the bass staff's rest
    # before the half-measure upbeat's last beat, and the next measure.
    "rest_abc_quarter": ("page_28", (0, 310, 1490, 480), 6.0),
    # abcm2ps's dotted quarters on stems up from heads below the staff, whose ledger lines cross the
    # stem's free part: the upbeat and the first two systems.
    "flag_abc_ledger_lines": ("page_28", (0, 300, 2480, 1120), 22.0),
    # verovio's tenor staff at 200 dpi, whose 1-px bottom line the scan lost: the staff reaches its
    # start and its lines lie where the barlines end (the first system: the upbeat and five
    # measures in cut time).
    "staff_vrv_200_bottom_lost": ("page_27_200", (0, 20, 1653, 160), 22.0),
    # The same page's first two systems: the second staff's barlines reach a line below its four
    # lines with ink, though ink above them made a short line there (the staff stood a line high).
    "staff_vrv_200_weak_top": ("page_27_200", (0, 20, 1653, 320), 46.0),
    # LilyPond's 6/8 after six flats in the bass clef at 200 dpi, whose lower 8 had read as a half
    # note a pixel wider than the digits: the upbeat and the next measure.
    "time_ly_200_6_8": ("page_45_200", (0, 0, 1080, 175), 7.5),
    # abcm2ps's piano staves at 200 dpi, four flats each, whose 1-px flat stems left the bowl's
    # column profile a pixel and a half over the staff line (read as two flats): the first system.
    "key_abc_200_flats": ("page_38_200", (0, 87, 1141, 280), 13.0),
    # LilyPond's 3/8 whose beams of sixteenths hang under stems down, a staff line lying on the
    # first beam's top edge: the first system, three measures.
    "beams_ly_line_on_beam": ("page_30", (0, 30, 1830, 180), 4.5),
    # verovio's bass staff at 200 dpi, whose barline before the fifth measure is one pixel wide
    # (its ends span two columns): the first system, eight measures in 6/8.
    "barline_vrv_200_one_pixel": ("page_34_200", (0, 20, 1653, 160), 24.0),
    # verovio's eighths at 200 dpi followed by a flat whose stem ends in the space beside the
    # head: the stem's end is no dot, so the measure keeps its length. The first system, four
    # measures of 9/8.
    "dot_vrv_200_flat_stem": ("page_37_200", (0, 20, 1653, 180), 18.0),
    # verovio's stem down at 200 dpi from a head sitting on the top line to a beam at the bottom
    # line, whose columns run on 5 rows into the head's edge: no barline (the upbeat and eight
    # measures in 2/4, the fifth after a 1-px barline; the first system).
    "stem_vrv_200_head_on_line": ("page_13_200", (0, 20, 1653, 160), 19.0),
    # LilyPond's sharp keys at 200 dpi: A major, whose bass clef's dots stand where the first
    # sharp's stroke is sought (the bass staff read no key), and D major in the bass clef at 14 pt,
    # whose sharps' strokes stand only a pixel over the mean of the short bands the shape test
    # measures (read no key): the first system's first measure.
    "key_ly_200_a_major": ("page_09_200", (0, 27, 660, 220), 3.0),
    "key_ly_200_d_bass": ("page_30_200", (0, 13, 760, 160), 3.0),
    # LilyPond's heads at 200 dpi hanging under the treble staff, whose bottom line runs on past
    # the head's tapering edge (the head scored too tapered with that column): the first two systems,
    # the repeat played.
    "heads_ly_200_under_staff": ("page_09_200", (0, 27, 1653, 530), 27.0),
    # LilyPond's E2 on a ledger line at 200 dpi, whose lower half the head retry above read as D2:
    # the first two systems of 3/8, the repeat played.
    "heads_ly_200_on_ledger": ("page_30_200", (0, 13, 1653, 250), 16.5),
    # A D4 on a ledger line of the noisy copy, whose right edge, running on with the half note's
    # outline below, looks like a stem: the head stays with its own stem. The first three systems.
    "heads_ly_noise_false_stem": ("page_03_noise", (0, 0, 2480, 1150), 27.0),
    # abcm2ps's bass staff of a choir at 200 dpi, two sharps close after the clef's dots, whose
    # strokes stand a pixel over the mean of the shape test's 6-row bands (read no key): the staff
    # alone, its first measure.
    "key_abc_200_bass": ("page_47_200", (0, 500, 800, 170), 4.5),
    # The tenor staff of the same system, whose second sharp was refused for a stroke through the
    # staff in the columns left of its left stroke (read as one sharp).
    "key_abc_200_tenor": ("page_47_200", (0, 370, 800, 160), 4.5),
    # verovio's staves on the blurred copies, whose 1-px staff lines the blur washed away while
    # their 2-px neighbours stayed: the first two systems of page 29 (the second staff's second and
    # third lines lost, the first's middle line) and the first system of page 13 (its middle line
    # lost; the upbeat and five measures).
    "staff_vrv_blur_two_lost": ("page_29_blur", (0, 40, 2480, 520), 44.5),
    "staff_vrv_blur_one_lost": ("page_13_blur", (0, 40, 1370, 230), 11.0),
    # The last two systems of page 37's blurred copy: the short last staff (three measures of 9/8
    # over 1077 of 2480 columns) kept only its third and fourth lines, and its bass clef, cut at
    # those two lines' ink, had read as a C clef.
    "staff_vrv_blur_short_pair": ("page_37_blur", (0, 545, 2480, 495), 85.5, 45.0),
    # verovio's six flats on the blurred copy, whose fourth flat's 1-px stem the blur washed away
    # and left its bowl: the first staff's key and first measure.
    "key_vrv_blur_flats": ("page_15_blur", (0, 40, 700, 230), 3.0),
    # abcm2ps's six sharps on the blurred copy, standing so close that each one's left stroke runs
    # into the sharp before: the second staff of the choir (tenor part) and its first measure.
    "key_abc_blur_sharps": ("page_35_blur", (0, 450, 1300, 210), 3.75),
    # The same keys in the first system (treble, treble, alto, bass), where one half of a later
    # sharp (the fifth, the third in the alto clef) stops after its left stroke: the upbeat and
    # the first measure.
    "key_abc_blur_later_sharp": ("page_35_blur", (0, 250, 1180, 780), 3.75),
    # The second system's bass staff, whose second sharp's left edge reaches back into the first
    # sharp's right stroke (the key read as one sharp); the notes are not compared.
    "key_abc_blur_bass_sharps": ("page_35_blur", (0, 1700, 1180, 200), 3.75),
    # verovio's bass staff on the noisy copy, whose thin middle line noise breaks one pixel right
    # of the first beamed eighth's stem: the first system's two measures in 9/8.
    "noise_vrv_line_gap": ("page_37_noise", (0, 40, 1200, 260), 9.0),
    # verovio's six flats on the copy turned 0.7 degrees, cut from the page as the road turns it
    # back by shears (TURNED): the flats' one-pixel stems step a column sideways, and the first
    # staff's key had read as three flats. Both systems, thirteen measures of 3/4.
    "key_vrv_rot_flats": ("page_15_rot", (0, 30, 2524, 540), 39.0),
    # verovio's unbeamed sixteenths on stems down at 16 pt, whose upper flag joins the stem right
    # above the lower one: the first two systems (fourteen measures of 6/8).
    "flags_vrv_sixteenths_down": ("page_46", (0, 0, 2480, 560), 42.0),
    # abcm2ps's choir on the copy turned 0.7 degrees, cut as the road turns it back (TURNED): the
    # upbeat's eighth, whose stem steps two columns past its right edge beside the flag (it had
    # read as a quarter), then the first measure of 6/8.
    "flag_abc_rot_stem_step": ("page_47_rot", (0, 250, 1250, 740), 4.5),
    # LilyPond's triplet of eighths in the second staff of a four-staff system, whose 3 above the
    # beam stands on the top staff line: the first measure of 4/4.
    "triplet_ly_on_line": ("page_10", (0, 0, 915, 800), 4.0),
    # verovio's sixteenth rest opening a measure of 6/8 before a beamed chord with a second, whose
    # stem runs down past the rest: the first seven measures.
    "rest_vrv_before_chord": ("page_34", (0, 20, 2225, 300), 21.0),
    # abcm2ps's eighth rests at 14 pt on the blurred copy, where the gap between each rest's head
    # and the staff line below it fills in: the first system, the upbeat and seven measures of 6/8.
    "rest_abc_blur_eighths": ("page_53_blur", (0, 150, 2480, 225), 21.75),
    # verovio's two eighth rests opening a measure of 3/4, whose stems join their heads' tails in a
    # row only a little wider than the stem: at 200 dpi (3 px stem, 5 px row) and on the blurred
    # copy (3-4 px stem, 7 px row). The first system, eight measures.
    "rest_vrv_200_eighths": ("page_15_200", (0, 27, 1653, 173), 24.0),
    "rest_vrv_blur_eighths": ("page_15_blur", (0, 40, 2480, 260), 24.0),
    # verovio's whole notes at 16 pt in E major, one with a flat before it (F flat) among chords
    # and notes with sharps and naturals: the first two systems (an upbeat and twelve measures).
    "whole_vrv_flat": ("page_43", (0, 0, 2480, 585), 50.0),
    # The same two systems at 200 dpi: a sixteenth's sharp below the staff whose left stroke breaks
    # a row short of its upper bar, and the sixteenths on stems up closing measures a third of a
    # space before the barline.
    "sharp_vrv_200_broken_stroke": ("page_43_200", (0, 0, 1653, 390), 50.0),
}

# Crops cut from their page turned back as the recognition road turns a page whose staves drift
# by the skew given (`recognize --deskewed`), so that the crop shows the turned page's steps as the
# road sees them; the road would turn a crop of its own size otherwise, with its steps elsewhere.
TURNED = {"key_vrv_rot_flats": 85, "flag_abc_rot_stem_step": 86}
RECOGNIZE = os.environ.get("ORVANTA_RECOGNIZE", os.path.join(HERE, "..", "..", "..", "build", "tools", "recognize"))


def held_out(page):
    for line in open(os.path.join(PAGES, "split.txt")):
        fields = line.split()
        if fields and fields[0] == page:
            return fields[-1] != "tune"
    return True


def cut(name):
    image, (x, y, w, h), beats, *start = CROPS[name]
    start = start[0] if start else 0.0
    page = "_".join(image.split("_")[:2])  # page_NN of a degraded copy page_NN_rot
    if held_out(page):
        raise SystemExit(f"{name}: {page} is not a tuned page")
    dpi = "200" if image.endswith("_200") else "300"
    source = os.path.join(PAGES, image + ".tif")
    if name in TURNED:
        turned = os.path.join(HERE, name + "_turned.tif")
        subprocess.run([RECOGNIZE, "--deskewed", turned, source, str(TURNED[name])], check=True)
        source = turned
    subprocess.run(["convert", source, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                    "-type", "bilevel", "-density", dpi, "-units", "PixelsPerInch", "-compress", "Group4",
                    os.path.join(HERE, name + ".tif")], check=True)
    if name in TURNED:
        os.remove(source)
    source = mido.MidiFile(os.path.join(PAGES, page + ".mid"))
    midi = mido.MidiFile(ticks_per_beat=source.ticks_per_beat)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    end = round(beats * source.ticks_per_beat)
    begin = round(start * source.ticks_per_beat)
    events, sounding = [], set()
    for source_track in source.tracks:
        now = 0
        for msg in source_track:
            now += msg.time
            if msg.type == "time_signature" and now == 0:
                events.append((now, 0, msg))
            elif msg.type == "note_on" and msg.velocity > 0 and begin <= now < end:
                sounding.add((msg.channel, msg.note))
                events.append((now - begin, 2, msg))
            elif msg.type in ("note_on", "note_off") and (msg.channel, msg.note) in sounding:
                sounding.discard((msg.channel, msg.note))
                events.append((now - begin, 1, msg))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for tick, _, msg in events:
        track.append(msg.copy(time=tick - now))
        now = tick
    midi.save(os.path.join(HERE, name + ".mid"))


def main(names):
    for name in names or sorted(CROPS):
        cut(name)
        print(name)


if __name__ == "__main__":
    main(sys.argv[1:])
