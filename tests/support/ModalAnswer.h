#ifndef SHOALMARK_TESTS_SUPPORT_MODALANSWER_H
#define SHOALMARK_TESTS_SUPPORT_MODALANSWER_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Answers the modal dialogs that the code under test opens, from a timer of
// the nested event loop. Create it before the call that opens the dialogs;
// each step answers one dialog, in order. What every answered dialog showed
// is kept in seen(). A modal dialog that appears after the last step is
// rejected (and counted in unexpected()), so a wrong test fails instead of
// hanging. When several live at once, only the newest one answers.
//
//   ModalAnswer answer({ModalAnswer::ChooseFile(path), ModalAnswer::EnterText("abc 1")});
//   gui.AddDS();
//   EXPECT_EQ(answer.seen().at(1).title, "Name Collision");
class ModalAnswer
{
public:
  using Step = std::function<void(QWidget*)>;

  struct Seen
  {
    QString className;  // e.g. "QMessageBox"
    QString objectName;
    QString title;      // window title
    QString text;       // message text or input label
    QString value;      // preset text of an input dialog, directory of a file dialog
  };

  explicit ModalAnswer(std::vector<Step> steps)
    : state(std::make_shared<State>())
  {
    state->steps = std::move(steps);
    std::weak_ptr<State> weak = state;
    state->timer.setInterval(5);
    QObject::connect(&state->timer, &QTimer::timeout, [weak] {
      if (auto s = weak.lock())
        Poll(*s);
    });
    state->timer.start();
    Stack().push_back(state.get());
  }
  ~ModalAnswer()
  {
    state->timer.stop();
    auto& stack = Stack();
    stack.erase(std::remove(stack.begin(), stack.end(), state.get()), stack.end());
  }
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  const std::vector<Seen>& seen() const { return state->seen; }
  bool done() const { return state->next >= state->steps.size(); }
  int unexpected() const { return state->unexpected; }

  // Presses the default button of a message box, or accepts any other dialog.
  static Step Accept()
  {
    return [](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* b = box->button(QMessageBox::Ok)) {
          b->click();
          return;
        }
      }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->accept();
    };
  }
  // Presses Enter in the dialog where its focus is, as a user accepts what it shows.
  static Step PressEnter()
  {
    return [](QWidget* w) {
      QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      const QPointer<QWidget> still(focus);
      QApplication::sendEvent(focus, &press);
      if (still)
        QApplication::sendEvent(still, &release);
    };
  }
  // Clicks one of a message box's standard buttons.
  static Step Press(QMessageBox::StandardButton which)
  {
    return [which](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w))
        if (QAbstractButton* b = box->button(which))
          b->click();
    };
  }
  static Step Reject()
  {
    return [](QWidget* w) {
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    };
  }
  // Types the text into an input dialog and presses OK.
  static Step EnterText(const QString& text)
  {
    return [text](QWidget* w) {
      if (auto* d = qobject_cast<QInputDialog*>(w)) {
        d->setTextValue(text);
        d->accept();
      }
    };
  }
  // Picks the file in a (non-native) file dialog and accepts it.
  static Step ChooseFile(const QString& path)
  {
    return [path](QWidget* w) {
      if (auto* d = qobject_cast<QFileDialog*>(w)) {
        d->selectFile(path);
        // selectFile leaves the name field alone while it has the focus
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          name->setText(path);
        static_cast<QDialog*>(d)->accept(); // QFileDialog's own checks run
      }
    };
  }
  // Runs `look` on the dialog before `answer` answers it.
  static Step Inspect(std::function<void(QWidget*)> look, Step answer)
  {
    return [look, answer](QWidget* w) {
      look(w);
      answer(w);
    };
  }

private:
  struct State
  {
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<Seen> seen;
    int unexpected = 0;
    QPointer<QWidget> last;
    std::vector<QPointer<QWidget>> answered;
    QTimer timer;
  };
  std::shared_ptr<State> state;

  static Seen Describe(QWidget* w)
  {
    Seen s;
    s.className = QString::fromLatin1(w->metaObject()->className());
    s.objectName = w->objectName();
    s.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w))
      s.text = box->text();
    if (auto* input = qobject_cast<QInputDialog*>(w)) {
      s.text = input->labelText();
      s.value = input->textValue();
    }
    if (auto* files = qobject_cast<QFileDialog*>(w))
      s.value = files->directory().absolutePath();
    return s;
  }

  // Only the newest answerer acts, so nested scopes do not compete.
  static std::vector<State*>& Stack()
  {
    static std::vector<State*> stack;
    return stack;
  }

  static void Poll(State& s)
  {
    if (Stack().empty() || Stack().back() != &s)
      return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
      return;
    // the dialog answered last may still be closing, and so may the one that
    // opened it (a file dialog after its "already exists" box was answered)
    if (s.last && s.last.data() == w)
      return;
    if (s.last && s.last->parentWidget() == w &&
        std::find(s.answered.begin(), s.answered.end(), QPointer<QWidget>(w)) != s.answered.end())
      return;
    s.last = w;
    s.answered.push_back(w);
    if (s.next >= s.steps.size()) {
      ++s.unexpected;
      QTimer::singleShot(0, w, [w] { Reject()(w); });
      return;
    }
    s.seen.push_back(Describe(w));
    Step step = s.steps[s.next++];
    // Answer outside this timer's callback: Qt does not fire a timer again
    // while its callback runs, and an answer may open the next dialog.
    QTimer::singleShot(0, w, [step, w] { step(w); });
  }
};

#endif
