/*
 * Shows a list of markdown screens in a dialog that leaves the main window usable. The constructor
 * builds the widgets and then shows screen 0. Back and Next both go through ShowScreen, which
 * alone changes the current index and brings text, buttons and position label into line with it.
 */
#include "gui/HelpWindow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

HelpWindow::HelpWindow(QWidget* parent, const QString& title, const QStringList& s)
    : QDialog(parent), screens(s)
{
  setWindowTitle(title);
  setModal(false);
  browser = new QTextBrowser(this);
  browser->setObjectName(QStringLiteral("help text"));
  browser->setToolTip(QStringLiteral("Select text with the mouse; Ctrl+C copies it."));
  // Makes a relative image name such as examples/fishT.png resolve to :/help/examples/fishT.png.
  browser->setSearchPaths({QStringLiteral(":/help")});
  browser->setOpenLinks(
      false); // the texts come from the README, whose links point into the repository
  back = new QPushButton(QStringLiteral("Back"), this);
  back->setObjectName(QStringLiteral("help back button"));
  back->setToolTip(QStringLiteral("The screen before this one"));
  next = new QPushButton(QStringLiteral("Next"), this);
  next->setObjectName(QStringLiteral("help next button"));
  next->setToolTip(QStringLiteral("The screen after this one"));
  position = new QLabel(this);
  position->setObjectName(QStringLiteral("help screen label"));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(back, &QPushButton::clicked, this, [this] { ShowScreen(screen - 1); });
  connect(next, &QPushButton::clicked, this, [this] { ShowScreen(screen + 1); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(next);
  buttons->addWidget(position, 1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);
  const bool several = screens.size() > 1;
  back->setVisible(several);
  next->setVisible(several);
  position->setVisible(several);
  resize(760, 640);
  // Comes last because it uses the browser, both buttons and the label.
  ShowScreen(0);
}

void HelpWindow::ShowScreen(int i)
{
  // The upper limit is applied first: with 3 screens, 5 becomes 2. Without screens the limit is
  // -1, which max lifts to 0, and value(0) then gives empty text.
  screen = std::max(0, std::min(i, GetNumberOfScreens() - 1));
  browser->setMarkdown(screens.value(screen));
  back->setEnabled(screen > 0);
  next->setEnabled(screen + 1 < GetNumberOfScreens());
  position->setText(QStringLiteral("%1 of %2").arg(screen + 1).arg(GetNumberOfScreens()));
}
