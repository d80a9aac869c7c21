// The score engine's side of the ENF reader: curves of old files, lyric links, the tempo buffer.
#pragma once

class EnfEngineService;

EnfEngineService& EngineEnfService();
