#pragma once
// The widgets that show the framework's windows. They paint; they never act on input, which
// the backend hands to the framework instead.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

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

// A label whose text is only ever shown. The player keeps the keyboard focus on the
// display; given the focus, a QLabel makes itself a text document to select in and lays
// its text out through that from then on, though nothing is ever selected in this one (the
// backend takes its input).
class LabelWidget final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Past QLabel's own on purpose: that is what makes the document.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  }
};

}  // namespace platform::qt
