<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Display</name>
    <message>
        <source>驱动更新</source>
        <translation>Update driver</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>灯光</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>效果</source>
        <translation>Effect</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>慢</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>快</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>暗</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>亮</source>
        <translation>Bright</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>宏管理器</source>
        <translation>Macro manager</translation>
    </message>
    <message>
        <source>游戏模式      Win Lock模式</source>
        <translation>Game mode       Win Lock</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>按键响应时间</source>
        <translation>Key response time</translation>
    </message>
    <message>
        <source>USB报告率</source>
        <translation>USB report rate</translation>
    </message>
    <message>
        <source>全亮</source>
        <translation>Steady</translation>
    </message>
    <message>
        <source>呼吸</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>波浪</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>随按渐灭</source>
        <translation>Reactive</translation>
    </message>
    <message>
        <source>跑马</source>
        <translation>Marquee</translation>
    </message>
    <message>
        <source>涟漪</source>
        <translation>Ripple</translation>
    </message>
</context>
<context>
    <name>WindowServices</name>
    <message>
        <source>关于 Varkel</source>
        <translation>About Varkel</translation>
    </message>
    <message>
        <source>Varkel 1.0 版</source>
        <translation>Varkel version 1.0</translation>
    </message>
    <message>
        <source>QD627 游戏键盘设置工具 (%1)</source>
        <translation>QD627 gaming keyboard settings (%1)</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>varkel::CVarkelDlg</name>
    <message>
        <source>关于 Varkel(&amp;A)...</source>
        <translation>&amp;About Varkel...</translation>
    </message>
    <message>
        <source>开机启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>无法更改开机启动项 %1。</source>
        <translation>Cannot change the login start entry %1.</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>检测到键盘版本与Driver的版本不匹配，是否进行更新？</source>
        <translation>The keyboard's firmware does not match this driver's version. Update it now?</translation>
    </message>
    <message>
        <source>出厂设置</source>
        <translation>Factory settings</translation>
    </message>
    <message>
        <source>确认恢复至出厂设置吗？</source>
        <translation>Restore the factory settings?</translation>
    </message>
    <message>
        <source>键盘没有应答，出厂设置没有恢复。</source>
        <translation>The keyboard did not answer; the factory settings were not restored.</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>键盘没有应答，设置没有保存到键盘。修改仍然保留，请检查键盘后再次保存。</source>
        <translation>The keyboard did not answer; the settings were not saved to it. Your changes are kept: check the keyboard and save again.</translation>
    </message>
    <message>
        <source>系统没有检测到游戏键盘！</source>
        <translation>No gaming keyboard was found on this system!</translation>
    </message>
</context>
</TS>
