#pragma once
// The widgets that show the framework's windows. They paint; they never act on input, which
// the backend hands to the framework instead.

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "platform/types.h"

namespace platform::qt {

// A top-level window; with the static edge it draws its thin sunken border itself.
class FrameWidget final : public QWidget {
 public:
  FrameWidget(bool staticEdge, Qt::WindowFlags flags) : QWidget(nullptr, flags), staticEdge_(staticEdge) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool staticEdge_;
};

// A push button that keeps its caption whole in the smallest sizes: the style draws the
// bevel, the caption is centred in the whole button, one line or several.
class ButtonWidget final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A static control: its text drawn as QLabel draws it, and only ever shown. The player keeps
// the keyboard focus on the display; given the focus, a QLabel makes itself a text document
// to select in and lays its text out through that from then on, though nothing is ever
// selected in this one (the backend takes its input). A new text that differs from the last
// one Qt laid out here only in digits (the strip's time display, every second) is drawn at
// that layout's glyph places with the new digits' glyphs, where the font sets the display's
// characters side by side without kerning or ligatures: a tick then blends a few glyphs
// instead of shaping and laying out the line again, and the pixels are the same.
class StaticLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // Whether the last paint drew by the last layout (for the tests).
  bool ReusedLayout() const { return reused_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Past QLabel's own on purpose: that is what makes the document.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  }

 private:
  // A text as Qt's text engine placed it in this label: one glyph a character, in order.
  struct Laid {
    QString text;
    QRect rect;
    int flags = 0;
    QFont font;
    qreal dpi = 0;
    QGlyphRun glyphs;
  };
  // Draws the text by the last layout when only digits changed; false when it cannot.
  bool DrawByLastLayout(QPainter& painter, const QRect& rect, int flags);
  // Remembers how Qt lays out the text now shown, for the next change.
  void Remember(const QRect& rect, int flags);
  // The glyph of each digit, or none where the font does not set the display's characters
  // side by side (worked out once a font).
  const QList<quint32>& DigitGlyphs();

  std::optional<Laid> laid_;
  std::optional<QList<quint32>> digitGlyphs_;
  bool reused_ = false;
};

}  // namespace platform::qt
