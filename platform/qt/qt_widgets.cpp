/*
 * Paints a frame's optional border, and a button in two layers: the style's bevel, then the
 * caption from the button's current text.
 */
#include "platform/qt/qt_widgets.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace platform::qt {

void FrameWidget::paintEvent(QPaintEvent*) {
  if (!staticEdge_) return;
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  // Shadow above and left, light below and right: a sunken edge one pixel wide.
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  // Drawn second, so light takes the shared top-right and bottom-left corners.
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void ButtonWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
  // Only the enabled state picks the colour; losing window activation leaves it unchanged.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.setFont(font());
  const QRect area = isDown() ? rect().translated(1, 1) : rect();
  // Without TextDontClip, a caption larger than the area would be cut at its edges.
  p.drawText(area, Qt::AlignCenter | Qt::TextDontClip, text());
}

}  // namespace platform::qt
