#include "platform/qt/qt_widgets.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <vector>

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

namespace {

// The characters of the time display; where a font sets these side by side, a digit can be
// swapped for another without moving any glyph.
const QString kDisplayCharacters = QStringLiteral("0123456789: -");

bool AllDisplayCharacters(const QString& text) {
  for (QChar c : text) {
    if (!kDisplayCharacters.contains(c)) return false;
  }
  return true;
}

// What a painter hands its engine when it draws text: the baseline origin of each run.
class TextOrigins final : public QPaintDevice {
 public:
  // Measures as `like` does, so that text is laid out as it is there.
  explicit TextOrigins(const QWidget& like) : like_(like) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<QPointF>& origins() const { return engine_.origins; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return like_.width();
      case PdmHeight: return like_.height();
      case PdmWidthMM: return like_.widthMM();
      case PdmHeightMM: return like_.heightMM();
      case PdmNumColors: return like_.colorCount();
      case PdmDepth: return like_.depth();
      case PdmDpiX: return like_.logicalDpiX();
      case PdmDpiY: return like_.logicalDpiY();
      case PdmPhysicalDpiX: return like_.physicalDpiX();
      case PdmPhysicalDpiY: return like_.physicalDpiY();
      case PdmDevicePixelRatio: return qRound(like_.devicePixelRatioF());
      case PdmDevicePixelRatioScaled: return qRound(like_.devicePixelRatioF() * devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  struct Engine final : QPaintEngine {
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& origin, const QTextItem&) override { origins.push_back(origin); }
    Type type() const override { return QPaintEngine::User; }
    std::vector<QPointF> origins;
  };
  const QWidget& like_;
  mutable Engine engine_;
};

// Lays the text out as one line, as Qt's text engine does it (no wrapping, left to right).
void LayOutLine(QTextLayout& layout) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine().setLineWidth(0x01000000);
  layout.endLayout();
}

}  // namespace

const QList<quint32>& StaticLabel::DigitGlyphs() {
  if (digitGlyphs_) return *digitGlyphs_;
  digitGlyphs_.emplace();
  // Every character of the display beside every other: one glyph each, always the same,
  // each advancing by its own width whatever follows it, and every digit as wide as any.
  QString probe;
  for (QChar a : kDisplayCharacters) {
    for (QChar b : kDisplayCharacters) probe += QString(a) + b;
  }
  QTextLayout layout(probe, font(), this);
  LayOutLine(layout);
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return *digitGlyphs_;
  const QList<quint32> indexes = runs.front().glyphIndexes();
  const QList<QPointF> places = runs.front().positions();
  if (indexes.size() != probe.size() || places.size() != probe.size()) return *digitGlyphs_;
  QList<quint32> glyphOf(kDisplayCharacters.size(), 0);
  QList<qreal> advanceOf(kDisplayCharacters.size(), -1);
  for (qsizetype i = 0; i + 1 < probe.size(); ++i) {
    const qsizetype c = kDisplayCharacters.indexOf(probe[i]);
    const qreal advance = places[i + 1].x() - places[i].x();
    if (places[i].y() != places.front().y()) return *digitGlyphs_;
    if (advanceOf[c] < 0) {
      glyphOf[c] = indexes[i];
      advanceOf[c] = advance;
    } else if (glyphOf[c] != indexes[i] || advanceOf[c] != advance) {
      return *digitGlyphs_;
    }
  }
  for (int d = 1; d < 10; ++d) {
    if (advanceOf[d] != advanceOf[0]) return *digitGlyphs_;
  }
  *digitGlyphs_ = glyphOf.first(10);
  return *digitGlyphs_;
}

void StaticLabel::Remember(const QRect& rect, int flags) {
  laid_.reset();
  const QString shown = text();
  if (!AllDisplayCharacters(shown) || DigitGlyphs().isEmpty()) return;
  TextOrigins device(*this);
  {
    QPainter recording(&device);
    recording.setFont(font());
    recording.drawText(rect, flags, shown);
  }
  if (device.origins().size() != 1) return;
  QTextLayout layout(shown, font(), this);
  LayOutLine(layout);
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs.front().glyphIndexes().size() != shown.size()) return;
  // The engine places glyphs from the origin in 64ths of a pixel.
  const QPointF origin = device.origins().front();
  const QPointF at(qRound(origin.x() * 64) / 64.0, qRound(origin.y() * 64) / 64.0);
  QGlyphRun glyphs = runs.front();
  QList<QPointF> places = glyphs.positions();
  const qreal baseline = layout.lineAt(0).ascent();
  for (QPointF& place : places) place += at - QPointF(0, baseline);
  glyphs.setPositions(places);
  laid_ = Laid{shown, rect, flags, font(), logicalDpiY() * devicePixelRatioF(), glyphs};
}

bool StaticLabel::DrawByLastLayout(QPainter& painter, const QRect& rect, int flags) {
  const QString shown = text();
  if (!laid_ || laid_->text.size() != shown.size() || laid_->rect != rect || laid_->flags != flags ||
      laid_->dpi != logicalDpiY() * devicePixelRatioF() || laid_->font != font() || !AllDisplayCharacters(shown))
    return false;
  const QList<quint32>& digits = DigitGlyphs();
  QList<quint32> indexes = laid_->glyphs.glyphIndexes();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == laid_->text[i]) continue;
    if (!shown[i].isDigit() || !laid_->text[i].isDigit()) return false;
    indexes[i] = digits[shown[i].digitValue()];
  }
  QGlyphRun glyphs = laid_->glyphs;
  glyphs.setGlyphIndexes(indexes);
  // The pen the style's drawItemText takes.
  QStyleOption option;
  option.initFrom(this);
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  if (rect != this->rect()) painter.setClipRect(rect, Qt::IntersectClip);
  painter.drawGlyphRun(QPointF(), glyphs);
  return true;
}

void StaticLabel::paintEvent(QPaintEvent* event) {
  // Plain text that QLabel hands its style to draw, in its whole contents, left to right; by
  // Qt's own style, whose drawing of a label's text is a pen and drawText (another style, or
  // a style sheet, may add to it).
  const bool plain = pixmap().isNull() && textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 &&
                     margin() == 0 && indent() < 0 && !buddy() && isEnabled() && layoutDirection() == Qt::LeftToRight &&
                     !text().isEmpty() &&
                     !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
                     style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
  if (!plain) {
    laid_.reset();
    reused_ = false;
    QLabel::paintEvent(event);
    return;
  }
  const QRect rect = contentsRect();
  const int flags = int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight;
  QPainter painter(this);
  reused_ = DrawByLastLayout(painter, rect, flags);
  if (reused_) return;
  painter.end();
  QLabel::paintEvent(event);
  Remember(rect, flags);
}

void StaticLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    laid_.reset();
    digitGlyphs_.reset();
  }
  QLabel::changeEvent(event);
}

}  // namespace platform::qt
