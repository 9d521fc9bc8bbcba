// The system's font configuration (fontconfig), read once per process. The read takes tens of milliseconds (every
// configuration file and font cache) and the first text drawn needs it, so a program starts it on a thread of its
// own as it starts; the text system waits for that read before it first uses fontconfig or a raw font.
#pragma once

namespace vh::ui {

// Starts the read on a thread of its own; does nothing once a read has started. Needs no UI application.
void start_reading_font_configuration();

// Returns once the configuration is read: waits for a read started earlier, else reads it on this thread.
void wait_for_font_configuration();

} // namespace vh::ui
