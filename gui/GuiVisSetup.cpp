#include "gui/GuiVisSetup.h"

#include <QPixmap>

GuiVisSetup::GuiVisSetup(QWidget* parent, const char* name) : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromUtf8(name));
  UpdateWidgets();
}

GuiVisSetup::~GuiVisSetup()
{
  delete infoimg;
}

void GuiVisSetup::UpdateWidgets() {}
void GuiVisSetup::UpdateMapping() {}
void GuiVisSetup::UpdateDataSets() {}
void GuiVisSetup::EnableRenderButton(bool) {}
void GuiVisSetup::SetMapping(int, int) {}
void GuiVisSetup::gtypeChanged(int) {}
void GuiVisSetup::SaveSettings() {}
void GuiVisSetup::LoadSettings() {}
void GuiVisSetup::Render() {}
void GuiVisSetup::MappingChanged(int) {}
void GuiVisSetup::AutoMapping() {}
void GuiVisSetup::distChanged(int) {}
void GuiVisSetup::heightChanged(int) {}
void GuiVisSetup::gridheightChanged(int) {}
void GuiVisSetup::detailChanged(int) {}
void GuiVisSetup::gridTypeChanged(int) {}
void GuiVisSetup::chooseComponent() {}
int GuiVisSetup::getSettingsIndex() { return -1; }
Settings* GuiVisSetup::current() { return nullptr; }

ComponentDialog::ComponentDialog(QWidget* parent, Settings* s) : QDialog(parent), set(s) {}
void ComponentDialog::acceptInput() {}
