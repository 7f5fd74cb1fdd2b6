// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/partial_list.hpp"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>

#include "text/text.hpp"
#include "window/popup_place.hpp"
#include "window/qt_text.hpp"

namespace {

// The fragment the entry stands for, or an empty text when it gives no
// list: fewer than 3 characters, or no fragment at all.
std::string FragmentOf(const std::string& entry) {
  if (entry.size() < vistrum::kMinOneEditFragment) return {};
  return vistrum::CheckFragment(entry) ? entry : std::string();
}

// Whether a call of the database begins with the fragment.
bool SomeCallBegins(const vistrum::PartialAnswer& answer) {
  for (const vistrum::PartialCandidate& c : answer.candidates) {
    if (c.match == vistrum::PartialMatch::kPrefix && c.source == vistrum::PartialSource::kDatabase) return true;
  }
  return false;
}

// A line's texts: the call, then the locator it shows (the nearer one), a
// square with the sub-square it was narrowed to, its distance and bearing.
QStringList LineTexts(const vistrum::PartialCandidate& c) {
  QStringList texts = {vistrum::Cp1252ToQt(c.call), QString(), QString(), QString()};
  if (c.locators.empty()) return texts;
  const vistrum::PartialLocator& l = c.locators[c.shown];
  texts[1] = vistrum::Cp1252ToQt(l.wwl);
  if (!l.narrowed.empty()) texts[1] += QStringLiteral("\u2192") + vistrum::Cp1252ToQt(l.narrowed);
  texts[2] = vistrum::Cp1252ToQt(l.qrb);
  texts[3] = vistrum::Cp1252ToQt(l.qtf);
  return texts;
}

}  // namespace

PartialList::PartialList(QLineEdit* entry, QWidget* window, Window hooks)
    : QObject(window), entry_(entry), window_(window), hooks_(std::move(hooks)) {
  // A window of its own beside the fixed-size one, which never takes the
  // focus or the activation from it: the entry field keeps every key.
  popup_ = new QTreeWidget(window);
  popup_->setObjectName(QStringLiteral("lb_Partial"));
  popup_->setWindowTitle(QStringLiteral("Vistrum partial calls"));
  popup_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  popup_->setAttribute(Qt::WA_ShowWithoutActivating);
  popup_->setFocusPolicy(Qt::NoFocus);
  popup_->setFont(entry->font());
  popup_->setColumnCount(4);
  popup_->setHeaderHidden(true);
  popup_->setRootIsDecorated(false);
  popup_->setUniformRowHeights(true);
  popup_->setSelectionMode(QAbstractItemView::SingleSelection);
  popup_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  popup_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(popup_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* line) { Choose(line); });

  connect(entry, &QLineEdit::textEdited, this, [this] { Edited(); });
  connect(entry, &QLineEdit::textChanged, this, &PartialList::Changed);
  entry->installEventFilter(this);
  window->installEventFilter(this);
}

PartialList::~PartialList() {
  if (thread_ == nullptr) return;
  thread_->quit();
  thread_->wait();
  delete worker_;
}

void PartialList::Edited() {
  edited_ = entry_->text();
  const std::uint64_t generation = ++generation_;
  vistrum::PartialRequest request;
  request.fragment = FragmentOf(hooks_.entryText());
  request.database = hooks_.databasePath();
  if (request.fragment.empty() || request.database.empty()) return Close();
  request.own = hooks_.ownLocator();
  if (thread_ == nullptr) {
    thread_ = new QThread(this);
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    thread_->start();
  }
  // Only the request and the generation cross to the other thread; the
  // answer comes back as a queued call to this object, dropped by Qt if
  // the list is gone by then.
  QMetaObject::invokeMethod(worker_, [this, generation, request] {
    if (generation != generation_.load()) return;
    vistrum::PartialAnswer answer = vistrum::FindPartial(request);
    QMetaObject::invokeMethod(
        this, [this, generation, fragment = request.fragment, answer = std::move(answer)] {
          Apply(generation, fragment, answer);
        },
        Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

void PartialList::Changed(const QString& text) {
  if (text != edited_) Close();
}

void PartialList::Apply(std::uint64_t generation, const std::string& fragment, const vistrum::PartialAnswer& answer) {
  if (generation != generation_.load()) return;
  if (!answer.database || answer.stations == 0 || answer.candidates.empty() || !entry_->hasFocus()) return Close();
  if (vistrum::ReadsAsLocator(fragment) && !SomeCallBegins(answer)) return Close();
  popup_->clear();
  calls_.clear();
  for (const vistrum::PartialCandidate& c : answer.candidates) {
    auto* line = new QTreeWidgetItem(popup_, LineTexts(c));
    line->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    line->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    calls_.push_back(c.call);
  }
  if (answer.more > 0) {
    // The count of the calls beyond, a line that cannot be chosen.
    const QString more = QStringLiteral("and %1 more").arg(vistrum::Cp1252ToQt(vistrum::GroupedNumber(answer.more)));
    auto* line = new QTreeWidgetItem(popup_, QStringList{more});
    line->setFlags(Qt::NoItemFlags);
    line->setFirstColumnSpanned(true);
  }
  popup_->setCurrentItem(nullptr);
  popup_->clearSelection();
  int width = 2 * popup_->frameWidth();
  for (int c = 0; c < popup_->columnCount(); ++c) {
    popup_->resizeColumnToContents(c);
    width += popup_->columnWidth(c);
  }
  const int height = 2 * popup_->frameWidth() + popup_->topLevelItemCount() * popup_->sizeHintForRow(0);
  popup_->setGeometry(Place(QSize(width, height)));
  popup_->show();
  emit Placed();
}

QRect PartialList::Place(const QSize& size) const {
  // Under the entry field. Where the screen ends first (the window stands
  // at the bottom right of the screen when it has no settings), where it
  // covers least of the window: beside it or above it, by the entry's
  // bottom and left edge, else above the entry over the results.
  const QRect entry(entry_->mapToGlobal(QPoint(0, 0)), entry_->size());
  const QRect under(QPoint(entry.left(), entry.bottom() + 1), size);
  const QRect screen = entry_->screen()->availableGeometry();
  if (FitsOn(under, screen)) return under;
  const QRect frame = window_->frameGeometry();
  std::vector<QRect> places = BesideWindow(frame, size, entry.bottom() + 1 - size.height(), entry.left());
  places.push_back(QRect(QPoint(entry.left(), entry.top() - size.height()), size));
  return PopupPlace(places, screen, frame);
}

void PartialList::Close() {
  ++generation_;
  const bool shown = popup_->isVisible();
  popup_->hide();
  if (shown) emit Placed();
}

bool PartialList::ChooseChosen() {
  if (!popup_->isVisible() || popup_->currentItem() == nullptr) return false;
  const int row = popup_->indexOfTopLevelItem(popup_->currentItem());
  if (row < 0 || static_cast<std::size_t>(row) >= calls_.size()) return false;
  Choose(popup_->currentItem());
  return true;
}

void PartialList::Choose(QTreeWidgetItem* line) {
  const int row = popup_->indexOfTopLevelItem(line);
  if (row < 0 || static_cast<std::size_t>(row) >= calls_.size()) return;
  const std::string call = calls_[static_cast<std::size_t>(row)];
  Close();
  hooks_.choose(call);
}

bool PartialList::Key(int key) {
  const bool shown = popup_->isVisible();
  const int row = popup_->indexOfTopLevelItem(popup_->currentItem());
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (shown && row >= 0) {
        Choose(popup_->currentItem());
        return true;
      }
      Close();  // a lookup still under way must not open the list after the query
      return false;
    case Qt::Key_Down:
      if (!shown) return false;
      popup_->setCurrentItem(popup_->topLevelItem(std::min(row + 1, static_cast<int>(calls_.size()) - 1)));
      return true;
    case Qt::Key_Up:
      if (!shown) return false;
      if (row <= 0) {
        popup_->setCurrentItem(nullptr);
        popup_->clearSelection();
      } else {
        popup_->setCurrentItem(popup_->topLevelItem(row - 1));
      }
      return true;
    case Qt::Key_Escape:
      if (!shown) return false;
      Close();
      return true;
    default:
      return false;
  }
}

bool PartialList::eventFilter(QObject* watched, QEvent* e) {
  if (watched == entry_) {
    if (e->type() == QEvent::KeyPress) return Key(static_cast<QKeyEvent*>(e)->key());
    if (e->type() == QEvent::FocusOut) Close();
    return false;
  }
  if (watched == window_) {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Hide:
      case QEvent::WindowDeactivate:
      case QEvent::WindowStateChange:
        Close();
        break;
      default:
        break;
    }
  }
  return false;
}
