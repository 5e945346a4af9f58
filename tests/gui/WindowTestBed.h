#pragma once

// What a main-window test starts from: a settings file of its own in a temporary folder, one
// fake adapter eth0 (10.9.0.2/29), message boxes recorded, no secret store.

#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"

struct WindowTestBed
{
    WindowTestBed()
    {
        SetSettingsFilePath(dir.filePath(QStringLiteral("Kestrone.cfg")));
        net.adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.9.0.2"),
                                        QStringLiteral("255.255.255.248"), fakeMac(2, 0, 0, 0, 0, 0x10)));
    }
    ~WindowTestBed() { SetSettingsFilePath(QString()); }
    WindowTestBed(const WindowTestBed &) = delete;
    WindowTestBed &operator=(const WindowTestBed &) = delete;

    QTemporaryDir dir;
    FakeNetwork net;
    NoPasswordStore passwords;
    MessageRecorder messages;
};
