/*
 * Implements fs::Dialogs with Qt's file dialogs and QMessageBox. Each method runs its dialog
 * inside a lambda passed to onGuiThread and returns that lambda's result. Dialogs are parented to
 * whatever window is active. Chosen paths and labels come back as UTF-8 std::string, and a
 * cancelled file dialog gives std::nullopt.
 */
#include "host/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "host/gui_thread.h"

namespace tessaron::host {

namespace {

// Turns filters into Qt's filter string. For example, {name "Images", extensions {"png","jpg"}}
// gives "Images (*.png *.jpg)", and several filters are joined with ";;". An empty list gives an
// empty string, meaning no filter.
QString nameFilters(const std::vector<fs::FileFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList patterns;
    for (const auto& ext : f.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    out << QString::fromStdString(f.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  return out.join(QStringLiteral(";;"));
}

// With no active window this is null, and the dialog opens without a parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

}  // namespace

std::optional<std::vector<std::string>> QtDialogs::pick(const fs::PickOptions& options) {
  return onGuiThread([&]() -> std::optional<std::vector<std::string>> {
    const auto title = QString::fromStdString(options.title);
    QStringList chosen;
    if (options.directory) {
      // The platform folder picker selects one folder at a time.
      const auto dir = QFileDialog::getExistingDirectory(dialogParent(), title);
      // An empty result means the user cancelled.
      if (!dir.isEmpty()) chosen << dir;
    } else if (options.multiple) {
      chosen = QFileDialog::getOpenFileNames(dialogParent(), title, {}, nameFilters(options.filters));
    } else {
      const auto file = QFileDialog::getOpenFileName(dialogParent(), title, {}, nameFilters(options.filters));
      if (!file.isEmpty()) chosen << file;
    }
    // Cancelling in any mode yields nullopt rather than an empty vector, so a returned vector
    // always has at least one path.
    if (chosen.isEmpty()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& c : chosen) out.push_back(c.toStdString());
    return out;
  });
}

std::optional<std::string> QtDialogs::save(const std::string& title, const std::string& defaultPath,
                                           const std::vector<fs::FileFilter>& filters) {
  return onGuiThread([&]() -> std::optional<std::string> {
    const auto file = QFileDialog::getSaveFileName(dialogParent(), QString::fromStdString(title),
                                                   QString::fromStdString(defaultPath), nameFilters(filters));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
  });
}

std::string QtDialogs::message(const std::string& text, const std::string& title, const std::string& kind,
                               const std::vector<std::string>& buttons) {
  return onGuiThread([&]() -> std::string {
    QMessageBox box(dialogParent());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(title));
    // Any kind other than "error" or "warning" gets the information icon.
    box.setIcon(kind == "error" ? QMessageBox::Critical
                : kind == "warning" ? QMessageBox::Warning
                                    : QMessageBox::Information);
    std::vector<std::pair<QAbstractButton*, std::string>> added;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      // The first label confirms, the last one (when there are several) dismisses.
      const auto role = i == 0 ? QMessageBox::AcceptRole
                        : i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                  : QMessageBox::ActionRole;
      added.emplace_back(box.addButton(QString::fromStdString(buttons[i]), role), buttons[i]);
    }
    // With no labels given, a standard OK button is added, and "OK" is what the caller gets back.
    if (added.empty()) added.emplace_back(box.addButton(QMessageBox::Ok), "OK");
    // Escape or closing the box counts as the last button. The fallback below also answers the
    // last label when no added button was clicked.
    box.setEscapeButton(added.back().first);
    box.exec();
    // Buttons are matched by pointer but reported by label, so two buttons with the same label are
    // indistinguishable to the caller.
    for (const auto& [button, label] : added)
      if (box.clickedButton() == button) return label;
    return added.back().second;
  });
}

}  // namespace tessaron::host
