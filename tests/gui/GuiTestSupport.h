#pragma once

// Seams for window tests: a settings file of their own, no secret store, message boxes
// answered in advance, the vendor's web server on loopback.

#include "../config/NoPasswordStore.h"
#include "config/SettingsFile.h"
#include "gui/LangChoice.h"
#include "gui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

// The main window checks for updates on every activation: whatever starts a test, the web
// server is a loopback port (where nothing listens unless a test starts a server there).
inline const bool webServerOnLoopback = [] {
    if (qEnvironmentVariableIsEmpty("KESTRONE_WEB_SERVER"))
        qputenv("KESTRONE_WEB_SERVER", "127.0.0.1:9");
    return true;
}();

// Records message boxes instead of showing them, for the life of the object.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        KesMessageBox::SetInterceptor([this](KesMessageBox::Kind kind, const QString &text) {
            messages.append({kind, text});
        });
    }
    ~MessageRecorder() { KesMessageBox::SetInterceptor(nullptr); }
    QStringList texts() const
    {
        QStringList all;
        for (const auto &m : messages)
            all.append(m.second);
        return all;
    }
    QList<QPair<KesMessageBox::Kind, QString>> messages;
};

// Runs `answer` on the next modal dialog that opens (after the current event), so that a test
// can call a command that shows a dialog with exec().
inline void answerNextDialog(std::function<void(QDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// The first-run language choice of a window test picks English, whatever the machine's locale:
// no test waits for a click, and every test starts from the same texts.  Tests of the choice
// itself set a presenter of their own.
inline int chooseEnglish(TfmLangChoice &dialog)
{
    dialog.cmbLang->setCurrentIndex(dialog.cmbLang->findData(QStringLiteral("English")));
    return QDialog::Accepted;
}
inline const bool firstRunChoiceAnswered = (LangChoiceTesting::setPresenter(chooseEnglish), true);
// A window's action or control found by its object name, as a user finds it by its caption:
// the tests then go through the same signal wiring as a click.  Aborts when there is none.
template <typename T = QAction> T *named(const QObject *root, const char *name)
{
    T *found = root->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The window is activated, as by a click on it; the handlers that the activation queues run.
inline void activate(QWidget *window)
{
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(window, &event);
    QCoreApplication::processEvents();
}
