// The text front end: the reading as plain lines in a terminal's
// scrollback, for screen readers and braille displays, which follow what a
// terminal prints line by line but not a screen redrawn cell by cell.
//
// It writes no escape sequence: no cursor addressing, no alternate screen,
// no colour, only text and line ends (CR LF, the terminal being in raw
// mode). What it writes is the reading's news (reading_news.h), taken at
// each sync point: a blank line and "Section N of 8: NAME" when a section is
// shown, then each line as it comes into the window, and "End of section N
// of 8." once the section's last line is in it; at the start four lines on
// the keys; at the end how the issue ended. The screen's pictures, fades
// and animations are not told: they have no words. What the program writes
// to DOS standard output (the player's version line, a runtime error
// report) is written as it comes.
//
// The keys are the terminal front end's (terminal_input.h: the same
// decoder, Ctrl+C the break key, Ctrl+Z suspending), read in the same raw
// mode, given back the same way on every kind of end (terminal_session.h,
// a session for lines, which writes nothing of its own). The music plays
// on the audio device; emulated time is held to real time.
//
// The typing line (typing_line.h: Alt+/ finds, sent as ESC /; Alt+B adds a
// bookmark; Alt+Down lists them) is told as lines too (lineText), each
// change of it once: "Find: " opens a line the word typed is echoed on as
// it comes, a character a key; a word that changed otherwise (Backspace,
// which plain text cannot rub out) is written again whole on a new line;
// Enter ends the line, and what the owner answers (a hit, "is nowhere in
// the issue", "Bookmarked: NAME"), each choice Up and Down make, and the
// line closed by the reader ("Find closed.") are lines of their own. A
// choice taken is not told: the reading goes there, and its news says
// where. While the line is open every key is its own and none the
// program's, and the reading's news, the notes and what the program writes
// are held, so that the line being typed stays one line: they are written
// once it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/reading_news.h"
#include "frontends/real_time_pacer.h"
#include "frontends/terminal/terminal_input.h"
#include "frontends/terminal/terminal_session.h"
#include "frontends/typing_line.h"
#include "pc/front_end.h"

namespace frontends::text {

// The first lines, each ended by CR LF and shorter than 80 columns: how to
// read with the keys.
extern const std::string_view kKeysText;

// The news as the lines the front end writes, each ended by CR LF.
std::string newsText(const std::vector<ReadingNews>& news);

// What the front end writes when the typing line goes from `before` to
// `after`: nothing when it is the same; the word typed so far ends no line
// (a change that is not a word typed on first ends it); every other change
// is a whole line, its control bytes as '?'.
std::string lineText(const LineWords& before, const LineWords& after);

class TextFrontEnd final : public pc::FrontEnd {
 public:
  // Takes the terminal on the two descriptors for lines, the news to come
  // from `news` (which must outlive the front end); fails (null, `error`
  // set) when they are not a terminal.
  static std::unique_ptr<TextFrontEnd> open(int in_fd, int out_fd, ReadingNewsSource& news, std::string* error);
  ~TextFrontEnd() override;

  pc::FrontEndNeeds needs() const override { return {audio_->hasDevice(), audio::AudioOutput::kBatchSamples}; }
  bool shown() const override { return true; }
  // Reads the terminal every kHostTurnNs while a reading is run again
  // unseen (the suspend key and SIGTSTP act, typed keys are dropped);
  // whether an ending signal has come.
  bool serveHost() override;
  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override;
  // A long read's progress (file_progress_line.h) as a line of its own when
  // it is first shown and at each tenth of the file after: each line is
  // read out.
  void fileProgress(const std::optional<pc::FileProgress>& progress) override;
  void programEnded(const pc::Frame& final_state, int status) override;
  // Writes `note` (a word for the reader, such as what a save of the
  // article moved) as a line of its own, its control bytes as '?'.
  void showNote(std::string note);
  // The process's exit status once the program has ended with
  // `program_status`: an end asked for by a host signal answers as a shell
  // expects (128 + the signal's number).
  int exitStatus(int program_status) const;
  // Whether the reader has pressed Back (Alt+Left) since the last take;
  // taking it forgets it. Once the program has ended the terminal is the
  // shell's again: there is no end screen to go back from.
  bool backAsked() const { return input_.backAsked(); }
  bool takeBack() { return input_.takeBack(); }
  // The reader's typing line, told as lines; the reading's owner takes what
  // the reader asked of it and answers there.
  TypingLine& typingLine() { return line_; }

 private:
  TextFrontEnd(std::unique_ptr<terminal::TerminalSession> session, ReadingNewsSource& news);
  // Writes the news that has come since the last sync point.
  void tellNews();
  // Writes `lines`, or holds them while the typing line is open.
  void writeLines(std::string_view lines);
  // Writes how the typing line has changed since it was last told, and
  // what was held once it has closed.
  void tellLine();
  // Suspends on the suspend key or SIGTSTP; after a stop, real time went on
  // while emulated time stood still, and the word being typed on the typing
  // line is written again on a line of its own.
  void suspendIfAsked();
  void finish(int status);

  std::unique_ptr<terminal::TerminalSession> session_;
  ReadingNewsSource& source_;
  std::vector<ReadingNews> news_;
  terminal::TerminalInput input_;
  TypingLine line_;
  LineWords line_told_;  // the typing line as last told
  std::string held_;     // lines held while the typing line is open
  HostTurns host_turns_{kHostTurnNs};
  bool told_ = false;  // news was written at this sync point
  bool finished_ = false;
  int progress_tenth_ = -1;  // the tenth of the file the last progress line said; -1: none said
  std::string standard_output_;
  RealTimePacer pacer_;
  std::unique_ptr<audio::AudioOutput> audio_;
};

}  // namespace frontends::text
