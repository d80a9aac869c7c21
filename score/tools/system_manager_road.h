// The new score of the System Manager's Apply to New: the source document's part with the staves
// and voices the request keeps, its names, voices, staff kinds and instruments.
#pragma once

class CEMFDoc;

// Builds the new document's score from the open score document that holds a System Manager request
// (the request is used up). 1 on success; 0 when no document holds a request or no staff is kept
// (string 46).
int BuildScoreFromSystemManager(CEMFDoc& doc);
