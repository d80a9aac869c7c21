// The score's Tempo dialog on a TempoRequest (the score's tempo in quarter notes per minute and its
// beat); on OK the beat, the quarter tempo and the visibility come back. False on Cancel.
#pragma once

class QWidget;
struct TempoRequest;

bool RunTempoRequest(TempoRequest& request, QWidget* parent = nullptr);
