// The kit the game runs on: window and life cycle, drawing into the 640 x 480
// back buffer, keyboard and joypad input, the millisecond clock and sound.
//
// Two implementations are chosen at link time: kit_sdl.cpp (the real window)
// and kit_headless.cpp (tests and benchmarks: a virtual clock, scripted input
// and a record of every frame and sound call). The drawing calls themselves
// are shared by both (draw.cpp) and paint the same software canvas.
#pragma once

#include <cstdint>

// ---- Window and life cycle -------------------------------------------------

// Before platform_init only: window mode, caption, icon resource, log file.
void set_windowed(bool windowed);
void set_window_title(const char* text);
void set_window_icon(int resource_id);
void set_log_file_enabled(bool enabled);

// 0 when the window, drawing, text, input, timing and sound are ready;
// -1 (after one line on standard error) when no window can be opened.
int platform_init();
// Stops all sound, releases everything, closes the window. Called once, last.
void platform_shutdown();
// Handles pending window messages. 0 while the window is open, -1 once it has
// been closed, and -1 for ever after. Blocks while the window is minimised or
// has lost focus, until it is active again or closed.
int pump_messages();

// ---- Drawing ----------------------------------------------------------------

constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int back_buffer = -2;

void select_back_buffer(int target);
void clear_screen();
// Presents the back buffer.
void flip_screen();
// Font size (= line height in pixels) for all text drawn afterwards.
void set_font_size(int size);
// Shift-JIS text, first cell's top-left corner at (x, y). Outline is ignored.
void draw_text(int x, int y, const char* text, int32_t color, int32_t outline_color);
// printf-style into a 2048-byte buffer, then drawn like draw_text.
void draw_text_format(int x, int y, int32_t color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// max(|dx|, |dy|) pixels from (x1, y1) towards (x2, y2); the end point is not drawn.
void draw_line(int x1, int y1, int x2, int y2, int32_t color, int thickness);
// Covers x1 <= x < x2, y1 <= y < y2; filled == 0 draws the one-pixel border.
void draw_box(int x1, int y1, int x2, int y2, int32_t color, int filled);
// 0x00RRGGBB.
int32_t make_color(int r, int g, int b);

// ---- Input --------------------------------------------------------------------

// DirectInput keyboard numbering (set-1 scan codes, +128 for extended keys).
constexpr int key_esc = 1;
constexpr int key_enter = 28;
constexpr int key_up = 200;
constexpr int key_left = 203;
constexpr int key_right = 205;
constexpr int key_down = 208;
constexpr int key_pad_enter = 156;

// Joypad bits: 1 down, 2 left, 4 right, 8 up; button b (1..24) is bit b + 3.
constexpr uint32_t pad_down = 1;
constexpr uint32_t pad_left = 2;
constexpr uint32_t pad_right = 4;
constexpr uint32_t pad_up = 8;

// 1 while the key is held, otherwise 0.
int is_key_down(int code);
// State bits of joypad `pad` (the game passes 1); 0 without a joypad.
uint32_t read_pad_state(int pad);
// Blocks until nothing is held, then until something is held; returns at
// once when the window has been closed.
int wait_for_key();

// ---- Timing -------------------------------------------------------------------

// Millisecond tick count reduced to 31 bits. The argument is ignored.
int32_t now_ms(int ignored);
// Milliseconds from t0 to now, modulo 2^31, so a reading taken across the
// wrap still measures forward and a wait can never stall.
int32_t elapsed_since(int32_t t0);
// Blocks for that long, pumping messages until 4 ms before the end.
int wait_ms(int ms);
// A pause that watches the window: handles window messages as pump_messages
// does, sleeping between them, until `ms` have passed since the reading t0
// of now_ms (at once when they have passed already). -1 as soon as the
// window has been closed, otherwise 0 when the time is up.
int pump_messages_until(int32_t t0, int32_t ms);

// ---- Sound --------------------------------------------------------------------

constexpr int PlayOnce = 1;
constexpr int PlayLoop = 3;

// A handle, or -1 when the file is missing or cannot be decoded. The format
// is recognised by content: RIFF WAVE, Ogg Vorbis, MP3.
int load_sound(const char* path, int buffers, int shared_with);
// 0, or -1 for an invalid handle. Takes the handle's next buffer in turn,
// restarting it if it is still sounding.
int play_sound(int handle, int mode, int from_start);
// Stops every buffer of the handle; 0, or -1 for an invalid handle.
int stop_sound(int handle);

// ---- The game folder -------------------------------------------------------------

// The save code calls this once each save it makes is complete (a log record
// appended, a marker or a file written, a file removed). A kit whose game
// folder lives elsewhere than on the disk (the web page's, in the browser's
// store) stores the changed files there before it returns, so that the game
// goes on only once the save is kept. On the desktop the save code's own
// fsync has made it durable already and nothing is left to do.
void keep_saved_files();
// True when the game can be ended without any call ever reporting it: a web
// page that is reloaded, closed or left. What a closed window would save
// during a game (the level marked played) is then saved as the game begins.
bool ends_without_notice();

// ---- Resources ------------------------------------------------------------------

// The game's icon pictures, looked up by resource number: 16 x 16 ARGB8888
// pixels, row by row. Returns 0 and fills out, or -1 for an unknown number.
int icon_resource_pixels(int resource_id, uint32_t out[256]);
