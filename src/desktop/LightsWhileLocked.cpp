/*
 * Darkens the keyboard while the screen is locked and puts its brightness back afterwards, keeping
 * the brightness of before in a record file in the state folder so that it survives a run that
 * ends while dark. Watch lets a ScreenLockWatch drive Locked, Unlocked and Resumed. Each write
 * goes through the EditSession and is followed by the owner's changed callback, whether or not it
 * succeeded. At start a leftover record is handled once, after both KeyboardReady and
 * LockStateKnown have been called, and only if the screen was unlocked then. Owner.busy holds back
 * every action.
 */
#include "desktop/LightsWhileLocked.h"

#include "config/FileIo.h"
#include "desktop/DarkRecord.h"
#include "desktop/ScreenLockWatch.h"
#include "session/PanelFields.h"

#include <QLoggingCategory>

#include <filesystem>
#include <span>
#include <string_view>

namespace varkel {

namespace {

Q_LOGGING_CATEGORY(lcLights, "varkel.lights", QtInfoMsg)

// A record is a few lines; anything longer is no record.
constexpr std::size_t kRecordBytesAtMost = 4096;

uint8_t Brightness(const DeviceConfig& config) { return PanelValue(config, PanelField::Brightness); }

} // namespace

LightsWhileLocked::LightsWhileLocked(EditSession& session, Owner owner, std::string stateFolder, QObject* parent)
    : QObject(parent), m_session(session), m_owner(std::move(owner)), m_recordPath(std::move(stateFolder))
{
    // For example "/state" becomes "/state/" followed by the record's file name; an empty folder
    // leaves the bare file name.
    if (!m_recordPath.empty() && !m_recordPath.ends_with('/'))
        m_recordPath += '/';
    m_recordPath += kDarkRecordFileName;
}

void LightsWhileLocked::Watch(const ScreenLockWatch& watch)
{
    connect(&watch, &ScreenLockWatch::stateKnown, this, &LightsWhileLocked::LockStateKnown);
    connect(&watch, &ScreenLockWatch::lockedChanged, this, [this](bool locked) { locked ? Locked() : Unlocked(); });
    connect(&watch, &ScreenLockWatch::resumed, this, &LightsWhileLocked::Resumed);
}

// Without a busy callback the keyboard always counts as free.
bool LightsWhileLocked::Free() const { return !(m_owner.busy && m_owner.busy()); }

KeyboardAccess LightsWhileLocked::Keyboard() const { return m_owner.keyboard ? m_owner.keyboard() : KeyboardAccess {}; }

bool LightsWhileLocked::SetBrightness(uint8_t value)
{
    // An empty result and a result that is not ok both count as the keyboard not taking the value.
    const std::optional<SequenceResult> result = m_session.SetPanelOnKeyboard(Keyboard(), PanelField::Brightness, value);
    if (m_owner.changed)
        m_owner.changed();
    return result && result->ok();
}

std::optional<uint8_t> LightsWhileLocked::Recorded() const
{
    // One byte more than the limit is read, so an over-long file shows up: 4097 bytes read exceeds
    // 4096 and gives no record.
    const FileContents contents = ReadFileUpTo(m_recordPath, kRecordBytesAtMost + 1);
    if (contents.status != LoadStatus::Read || contents.bytes.size() > kRecordBytesAtMost)
        return std::nullopt;
    return ParseDarkRecord(std::string_view(reinterpret_cast<const char*>(contents.bytes.data()), contents.bytes.size()));
}

std::optional<uint8_t> LightsWhileLocked::TakeRecord()
{
    std::error_code error;
    // symlink_status counts a dangling symlink as present, so it is treated as a garbled record
    // and removed; no entry at all gives none without a message.
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_recordPath, error)))
        return std::nullopt;
    if (const std::optional<uint8_t> brightness = Recorded())
        return brightness;
    const QString text =
        tr("%1 不是可用的亮度记录，已删除。键盘的亮度保持现状。").arg(QString::fromStdString(m_recordPath));
    qCWarning(lcLights, "%s", qPrintable(text));
    ClearRecord();
    emit problem(text);
    return std::nullopt;
}

void LightsWhileLocked::ClearRecord()
{
    std::error_code error;
    std::filesystem::remove(m_recordPath, error);
    if (error)
        qCWarning(lcLights, "Cannot remove %s: %s", m_recordPath.c_str(), error.message().c_str());
}

void LightsWhileLocked::Locked()
{
    // Only locking checks Enabled; Restore does not, so a record is still put back after following
    // the lock was turned off.
    if (!Enabled() || !Free() || !Keyboard().channel)
        return;
    const uint8_t before = Brightness(m_session.shadow());
    // Dark already (a lock told twice, or a record left behind): the record
    // keeps the brightness of before.
    if (before == 0 || Recorded())
        return;
    const std::string text = DarkRecordText(before);
    const auto bytes = std::as_bytes(std::span(text));
    const std::span<const uint8_t> record(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The record is written before the keyboard goes dark, so a run that ends right after still
    // leaves the brightness to put back.
    if (const SaveResult saved = ReplaceFile(m_recordPath, record); !saved) {
        // Without the record a run that ends while dark would lose the brightness.
        qCWarning(lcLights, "Cannot write %s: it %s; the keyboard stays lit", m_recordPath.c_str(), saved.problem.c_str());
        return;
    }
    // Removing the record on failure keeps a later unlock from writing the old brightness.
    if (!SetBrightness(0)) {
        ClearRecord();
        emit problem(tr("键盘没有应答，锁屏时没有关闭灯光。"));
    }
}

void LightsWhileLocked::Unlocked() { Restore(); }

void LightsWhileLocked::Restore()
{
    if (!Free())
        return;
    const std::optional<uint8_t> brightness = TakeRecord();
    if (!brightness)
        return;
    // Someone set a brightness while dark: that one stays.
    if (Brightness(m_session.shadow()) != 0) {
        ClearRecord();
        return;
    }
    if (SetBrightness(*brightness))
        ClearRecord();
    else // kept: the next unlock or start puts it back
        emit problem(tr("键盘没有应答，亮度没有恢复；下次解锁或启动时再恢复。"));
}

void LightsWhileLocked::KeyboardReady()
{
    m_keyboardReady = true;
    CheckLeftOver();
}

void LightsWhileLocked::LockStateKnown(bool locked)
{
    m_lockedAtStart = locked;
    CheckLeftOver();
}

void LightsWhileLocked::CheckLeftOver()
{
    // Returns until both the keyboard read and the lock state are in; m_leftOverChecked makes the
    // check happen once per object.
    if (m_leftOverChecked || !m_keyboardReady || !m_lockedAtStart)
        return;
    m_leftOverChecked = true;
    // Still locked: the keyboard stays dark until the unlock.
    if (*m_lockedAtStart)
        return;
    // Unlocked at start: the leftover record, if any, is put back now.
    Restore();
}

void LightsWhileLocked::Resumed()
{
    // Unlike Locked, this does not depend on Enabled.
    if (!Free() || !Keyboard().channel)
        return;
    const SequenceResult result = m_session.PutBackAfterPowerLoss(Keyboard());
    if (m_owner.changed)
        m_owner.changed();
    // On failure followingDue is not emitted, so following does not apply a profile over a
    // keyboard that could not be read.
    if (!result.ok()) {
        emit problem(tr("唤醒后无法读取键盘，没有恢复它的设置。"));
        return;
    }
    if (!result.sent.empty())
        qCInfo(lcLights, "After the suspend the keyboard got back %zu section(s) it had forgotten", result.sent.size());
    emit followingDue();
}

} // namespace varkel
