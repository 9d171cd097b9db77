// Pictures of the suite's windows for the documentation and for the tests.
//
// Usage contract:
//  - SaveWindowImage(window, file) shows the window, waits until the window
//    system has drawn it, and writes a PNG file of what a person sees: on an X
//    display the window with the window manager's frame, read back from the
//    screen; on the offscreen platform (no display) the widget rendered by
//    itself, without a frame. Returns false when the file cannot be written.
//  - ScreenshotRun is the frame of a screenshot program ("PROGRAM FOLDER"):
//    made first thing in main(), before the QApplication, it reads the output
//    folder from the command line, makes a temporary demonstration folder and
//    points TRK_FOLDER and TRK_LOCK_DIR at it, and picks the offscreen platform
//    when there is no display. Save() writes one picture into the output folder
//    and prints its path; Fail() prints "PROGRAM: what" and exits with 1. The
//    demonstration folder is removed when the run ends.
//      int main(int argc, char** argv) {
//        trk::qtsupport::ScreenshotRun run("office_screenshots", argc, argv);
//        QApplication application(argc, argv);
//        ... fill run.demo() ...
//        run.Save(mainWindow, "trkoffice-main.png");
//      }
//  - GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

namespace trk::qtsupport {

bool SaveWindowImage(QWidget& window, const QString& file);

// Handles events for about `milliseconds` (lets the window system catch up).
void SettleEvents(int milliseconds);

class ScreenshotRun {
 public:
  ScreenshotRun(std::string program, int argc, char** argv);
  ~ScreenshotRun();
  ScreenshotRun(const ScreenshotRun&) = delete;
  ScreenshotRun& operator=(const ScreenshotRun&) = delete;

  // The temporary demonstration folder and the output folder, both absolute.
  const std::filesystem::path& demo() const { return demo_; }
  const std::filesystem::path& output() const { return output_; }

  void Save(QWidget& window, const std::string& fileName) const;
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  std::string program_;
  std::filesystem::path output_;
  std::filesystem::path demo_;
};

}  // namespace trk::qtsupport
