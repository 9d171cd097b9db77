/*
 * Captures windows into image files and sets up the process of a screenshot program.
 * SaveWindowImage shows the window and polls the event loop in 20 ms steps until the window is
 * exposed or 3 s pass. It then either renders the widget itself or, on X, waits for the frame and
 * reads the frame rectangle back from the screen. ScreenshotRun's constructor has to come before
 * the QApplication, because it picks the platform through the environment that the application
 * reads. It also makes the output and temporary folders that Save, Fail and the destructor use.
 */
#include "platform/qt/screenshot.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace trk::qtsupport {
namespace {

namespace fs = std::filesystem;

constexpr int kExposeWaitMs = 3000;
// The window manager draws its frame after the window is exposed.
constexpr int kFrameSettleMs = 300;

bool OnXDisplay() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

void WaitUntilExposed(QWidget& window) {
  const QDeadlineTimer deadline(kExposeWaitMs);
  // The native handle may not exist yet, so it is checked before isExposed; a window that never
  // becomes exposed costs the whole 3000 ms, and the capture still goes on.
  while (!deadline.hasExpired() && !(window.windowHandle() && window.windowHandle()->isExposed())) {
    SettleEvents(20);
  }
}

}  // namespace

void SettleEvents(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool SaveWindowImage(QWidget& window, const QString& file) {
  window.show();
  window.raise();
  WaitUntilExposed(window);
  // On any platform other than xcb the widget paints itself into a pixmap, and one event pass
  // first lets pending layout and paints land.
  if (!OnXDisplay()) {
    QCoreApplication::processEvents();
    return window.grab().save(file);
  }
  SettleEvents(kFrameSettleMs);
  const QRect frame = window.frameGeometry();
  QScreen* screen = window.screen();
  // Window id 0 grabs from the whole screen, so the rectangle taken is the frame geometry, which
  // includes the window manager's decorations.
  const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return !shot.isNull() && shot.save(file);
}

ScreenshotRun::ScreenshotRun(std::string program, int argc, char** argv) : program_(std::move(program)) {
  if (argc != 2) Fail("usage: " + program_ + " FOLDER");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  std::error_code error;
  output_ = fs::absolute(argv[1], error);
  if (!error) fs::create_directories(output_, error);
  if (error) Fail("cannot make the folder " + std::string(argv[1]));
  // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the name of the
  // folder it made.
  std::string pattern = (fs::temp_directory_path() / (program_ + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
  demo_ = pattern;
  setenv("TRK_LOCK_DIR", demo_.c_str(), 1);
  setenv("TRK_FOLDER", demo_.c_str(), 1);
}

ScreenshotRun::~ScreenshotRun() {
  if (demo_.empty()) return;
  std::error_code ignored;
  // Moves the current directory to the output folder first, so the process is not inside the
  // demonstration folder when that folder is removed.
  fs::current_path(output_, ignored);
  fs::remove_all(demo_, ignored);
}

void ScreenshotRun::Save(QWidget& window, const std::string& fileName) const {
  const fs::path file = output_ / fileName;
  if (!SaveWindowImage(window, QString::fromStdString(file.string()))) Fail("cannot write " + file.string());
  std::printf("%s\n", file.c_str());
}

void ScreenshotRun::Fail(const std::string& what) const {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), what.c_str());
  if (!demo_.empty()) {
    std::error_code ignored;
    fs::remove_all(demo_, ignored);
  }
  std::exit(1);
}

}  // namespace trk::qtsupport
