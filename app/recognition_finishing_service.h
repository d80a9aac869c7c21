// The clean-up of a recognised score, pass by pass, as the score document runs it after every
// recognition: guitar chords named from the library, the score passes of the engine, Join Voices
// and the recognition's own last pass over the slurs.
#pragma once

class RecognitionFinishingService;

RecognitionFinishingService& ProgramRecognitionFinishing();
