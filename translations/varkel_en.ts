<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CConfigureDlg</name>
    <message>
        <source>配置管理</source>
        <translation>Profile manager</translation>
    </message>
    <message>
        <source>bin Files(*.bin)</source>
        <translation>bin Files(*.bin)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>CKeyMap</name>
    <message>
        <source>单键/组合键</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>宏</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>基本功能</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>高级功能</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>播放声音</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>启动程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>修改接收路径</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>当前按键：</source>
        <translation>Current key: </translation>
    </message>
    <message>
        <source>单键</source>
        <translation>Single key</translation>
    </message>
    <message>
        <source>组合键</source>
        <translation>Key combination</translation>
    </message>
    <message>
        <source>禁用按键</source>
        <translation>Disable key</translation>
    </message>
    <message>
        <source>初始值</source>
        <translation>Default</translation>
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
        <source>Varkel 按键设置</source>
        <translation>Varkel key settings</translation>
    </message>
    <message>
        <source>媒体键不能组合，请在 基本功能 › 多媒体 中选择</source>
        <translation>Media keys cannot be combined; choose them under Basic › Multimedia</translation>
    </message>
    <message>
        <source>请选择子项</source>
        <translation>Please choose an item</translation>
    </message>
    <message>
        <source>路径太长：最多 %1 个字符。</source>
        <translation>The path is too long: at most %1 characters.</translation>
    </message>
    <message>
        <source>键盘不能发送此键，请换一个键（媒体键在 基本功能 › 多媒体 中）</source>
        <translation>The keyboard cannot send this key; press another (media keys are under Basic › Multimedia)</translation>
    </message>
    <message>
        <source>关闭窗口</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>按键框会记录 Tab、Enter、Esc 等所有按键；按 Scroll Lock 或用鼠标点击其他控件可离开按键框。</source>
        <translation>The key boxes take every key, Tab, Enter and Esc included; press Scroll Lock or click another control with the mouse to leave them.</translation>
    </message>
    <message>
        <source>选择声音文件</source>
        <translation>Choose sound file</translation>
    </message>
    <message>
        <source>选择程序</source>
        <translation>Choose program</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>选择目录</source>
        <translation>Choose folder</translation>
    </message>
</context>
<context>
    <name>CVarkelApp</name>
    <message>
        <source>%1 cannot be used as the simulated keyboard: it %2. It is left alone and Varkel does not start; name another file or none.</source>
        <translation>%1 cannot be used as the simulated keyboard: it %2. It is left alone and Varkel does not start; name another file or none.</translation>
    </message>
</context>
<context>
    <name>Controls</name>
    <message>
        <source>已禁用</source>
        <translation>disabled</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭窗口</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>方向：上</source>
        <translation>Direction: up</translation>
    </message>
    <message>
        <source>方向：下</source>
        <translation>Direction: down</translation>
    </message>
    <message>
        <source>方向：右</source>
        <translation>Direction: right</translation>
    </message>
    <message>
        <source>方向：左</source>
        <translation>Direction: left</translation>
    </message>
    <message>
        <source>游戏模式：开启</source>
        <translation>Game mode: on</translation>
    </message>
    <message>
        <source>游戏模式：关闭</source>
        <translation>Game mode: off</translation>
    </message>
    <message>
        <source>选择按键响应时间</source>
        <translation>Choose key response time</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>游戏模式和 Win Lock 模式</source>
        <translation>Game mode and Win Lock mode</translation>
    </message>
    <message>
        <source>Win Lock：开启</source>
        <translation>Win Lock: on</translation>
    </message>
    <message>
        <source>Win Lock：关闭</source>
        <translation>Win Lock: off</translation>
    </message>
    <message>
        <source>键盘</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>网站</source>
        <translation>Web site</translation>
    </message>
</context>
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
    <name>FileCause</name>
    <message>
        <source>系统拒绝访问：没有所需的权限。</source>
        <translation>The system refused access: the permission needed is missing.</translation>
    </message>
    <message>
        <source>文件或文件夹不存在。</source>
        <translation>The file or folder does not exist.</translation>
    </message>
    <message>
        <source>路径中有一部分不是文件夹。</source>
        <translation>A part of the path is not a folder.</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是文件。</source>
        <translation>It is a folder, not a file.</translation>
    </message>
    <message>
        <source>文件所在的磁盘是只读的。</source>
        <translation>The disk it is on is read-only.</translation>
    </message>
    <message>
        <source>磁盘已满。</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>磁盘配额已用完。</source>
        <translation>The disk quota is used up.</translation>
    </message>
    <message>
        <source>读写磁盘时出错。</source>
        <translation>The disk reported an input/output error.</translation>
    </message>
    <message>
        <source>符号链接太多，或者形成了循环。</source>
        <translation>There are too many symbolic links, or they form a loop.</translation>
    </message>
    <message>
        <source>路径太长。</source>
        <translation>The path is too long.</translation>
    </message>
    <message>
        <source>打开的文件太多。</source>
        <translation>Too many files are open.</translation>
    </message>
    <message>
        <source>文件正被占用。</source>
        <translation>The file is in use.</translation>
    </message>
    <message>
        <source>同名的文件已经存在。</source>
        <translation>A file of that name exists already.</translation>
    </message>
    <message>
        <source>内存不足。</source>
        <translation>There is not enough memory.</translation>
    </message>
    <message>
        <source>文件太大。</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <source>系统报告了错误 %1。</source>
        <translation>The system reported error %1.</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是普通文件。</source>
        <translation>It is a folder, not a regular file.</translation>
    </message>
    <message>
        <source>这是一个管道（FIFO），不是普通文件。</source>
        <translation>It is a FIFO, not a regular file.</translation>
    </message>
    <message>
        <source>这是一个字符设备，不是普通文件。</source>
        <translation>It is a character device, not a regular file.</translation>
    </message>
    <message>
        <source>这是一个块设备，不是普通文件。</source>
        <translation>It is a block device, not a regular file.</translation>
    </message>
    <message>
        <source>这是一个套接字，不是普通文件。</source>
        <translation>It is a socket, not a regular file.</translation>
    </message>
    <message>
        <source>这不是普通文件。</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>这是一个符号链接，它指向的文件不存在。</source>
        <translation>It is a symbolic link to nothing.</translation>
    </message>
    <message>
        <source>这是 Varkel 自己的文件（%1），不能被覆盖。</source>
        <translation>It is one of Varkel&apos;s own files (%1), which is never overwritten.</translation>
    </message>
    <message>
        <source>保存期间出现了同名的文件。</source>
        <translation>A file of that name appeared meanwhile.</translation>
    </message>
    <message>
        <source>其中的值不是 Varkel 写入的，所以既不采用，也不覆盖。</source>
        <translation>It holds values that Varkel never writes, so it is neither taken nor replaced.</translation>
    </message>
</context>
<context>
    <name>FunctionCatalogue</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>多媒体</source>
        <translation>Multimedia</translation>
    </message>
    <message>
        <source>多媒体播放器</source>
        <translation>Media player</translation>
    </message>
    <message>
        <source>上一曲</source>
        <translation>Previous track</translation>
    </message>
    <message>
        <source>下一曲</source>
        <translation>Next track</translation>
    </message>
    <message>
        <source>暂停-播放</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>音量+</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>音量-</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>我的电脑</source>
        <translation>This PC</translation>
    </message>
    <message>
        <source>任务管理器</source>
        <translation>Task manager</translation>
    </message>
    <message>
        <source>浏览器-主页</source>
        <translation>Browser home page</translation>
    </message>
    <message>
        <source>关闭窗口</source>
        <translation>Close window</translation>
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
    <name>varkel::CConfigureDlg</name>
    <message>
        <source>配置</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>最多可以存储6个配置
</source>
        <translation>At most 6 profiles can be stored.
</translation>
    </message>
    <message>
        <source>请选择一个配置文件存储
</source>
        <translation>Please choose a profile to save to.
</translation>
    </message>
    <message>
        <source>请选择一个配置文件打开
</source>
        <translation>Please choose a profile to load.
</translation>
    </message>
    <message>
        <source>请至少保留一个配置文件
</source>
        <translation>Please keep at least one profile.
</translation>
    </message>
    <message>
        <source>请选择一个配置文件删除
</source>
        <translation>Please choose a profile to delete.
</translation>
    </message>
    <message>
        <source>请选择一个配置文件拷贝
</source>
        <translation>Please choose a profile to copy.
</translation>
    </message>
    <message>
        <source>配置名称无效
</source>
        <translation>The profile name is not valid.
</translation>
    </message>
    <message>
        <source>操作失败
</source>
        <translation>The operation failed.
</translation>
    </message>
    <message>
        <source>无法加载这个配置文件
</source>
        <translation>This profile cannot be loaded.
</translation>
    </message>
    <message>
        <source>这个配置文件来自配置文件夹之外，它的按键会启动或打开：
</source>
        <translation>This profile comes from outside the profiles folder. Its keys would start or open:
</translation>
    </message>
    <message>
        <source>
确定：一并加载这些操作。
取消：加载其余配置，不加载这些操作。</source>
        <translation>
OK: load these actions too.
Cancel: load the rest of the profile without these actions.</translation>
    </message>
    <message>
        <source>删除当前配置文件吗</source>
        <translation>Delete the selected profile?</translation>
    </message>
</context>
<context>
    <name>varkel::CMacroRecordDlg</name>
    <message>
        <source>宏管理</source>
        <translation>Macro manager</translation>
    </message>
    <message>
        <source>在之前开始录入</source>
        <translation>Record before this</translation>
    </message>
    <message>
        <source>在之后开始录入</source>
        <translation>Record after this</translation>
    </message>
    <message>
        <source>插入鼠标按键</source>
        <translation>Insert mouse button</translation>
    </message>
    <message>
        <source>左键</source>
        <translation>Left button</translation>
    </message>
    <message>
        <source>右键</source>
        <translation>Right button</translation>
    </message>
    <message>
        <source>中键</source>
        <translation>Middle button</translation>
    </message>
    <message>
        <source>压下</source>
        <translation>Press</translation>
    </message>
    <message>
        <source>释放</source>
        <translation>Release</translation>
    </message>
    <message>
        <source>单击</source>
        <translation>Click</translation>
    </message>
    <message>
        <source>插入延迟</source>
        <translation>Insert delay</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>请选择一个宏指令文件录制
</source>
        <translation>Please choose a macro to record.
</translation>
    </message>
    <message>
        <source>请编辑当前延时
</source>
        <translation>Please edit the current delay.
</translation>
    </message>
    <message>
        <source>请选择一个宏指令文件删除
</source>
        <translation>Please choose a macro to delete.
</translation>
    </message>
    <message>
        <source>宏指令的名称不能为空。
</source>
        <translation>A macro needs a name.
</translation>
    </message>
    <message>
        <source>已有同名的宏指令，请换一个名称。
</source>
        <translation>There is already a macro with this name; please choose another name.
</translation>
    </message>
    <message>
        <source>确认删除吗？</source>
        <translation>Delete this macro?</translation>
    </message>
    <message>
        <source>宏管理器</source>
        <translation>Macro manager</translation>
    </message>
    <message>
        <source>选择宏</source>
        <translation>Macros</translation>
    </message>
    <message>
        <source>按键系列</source>
        <translation>Key sequence</translation>
    </message>
    <message>
        <source>录制选项</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>记录按键动作</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>间的延迟</source>
        <translation>key delays</translation>
    </message>
    <message>
        <source>循环次数</source>
        <translation>Repeat count</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>宏指令_</source>
        <translation>Macro_</translation>
    </message>
    <message>
        <source>记录按键动作间的延迟</source>
        <translation>Record key delays</translation>
    </message>
    <message>
        <source>录制时每个按键都录入宏，Tab、Enter、Esc 也一样；按 Scroll Lock 或点击“停止录制”结束录制。</source>
        <translation>While recording every key goes into the macro, Tab, Enter and Esc included; press Scroll Lock or click "Stop" to end the recording.</translation>
    </message>
</context>
<context>
    <name>varkel::CVarkelDlg</name>
    <message>
        <source>固件更新</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>检测到键盘版本与Driver的版本不匹配，是否进行更新？</source>
        <translation>The keyboard&apos;s firmware does not match this driver&apos;s version. Update it now?</translation>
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
    <message>
        <source>宏管理</source>
        <translation>Macro manager</translation>
    </message>
    <message numerus="yes">
        <source>%n 个按键的宏指令已被删除，这些按键已恢复为初始功能。</source>
        <translation>
            <numerusform>The macro given to %n key was deleted; that key is back to its default function.</numerusform>
            <numerusform>The macros given to %n keys were deleted; those keys are back to their default functions.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 没有保存。%2
键盘保留了这些设置，但这个文件没有。</source>
        <translation>%1 is not saved. %2
The keyboard keeps the settings; this file does not.</translation>
    </message>
    <message>
        <source>无法读取 %1。%2</source>
        <translation>%1 cannot be read. %2</translation>
    </message>
    <message>
        <source>QD627 键盘已连接，但当前用户无权打开它：缺少让用户访问其 hidraw 设备的 udev 规则。README 中 &quot;Keyboard access (udev rule)&quot; 一节说明了如何添加。</source>
        <translation>The QD627 keyboard is connected, but this user may not open it: the udev rule that gives access to its hidraw nodes is missing. The README explains how to add it, in the section &quot;Keyboard access (udev rule)&quot;.</translation>
    </message>
    <message>
        <source>无法使用 %1。%2</source>
        <translation>%1 cannot be used. %2</translation>
    </message>
    <message>
        <source>无法读取的文件保持原样，在能读取之前，修改不会保存到其中；请修复后重新启动 Varkel。</source>
        <translation>What could not be read is left alone, and changes will not be kept in it until it can be read; fix it and start Varkel again.</translation>
    </message>
    <message>
        <source>无法读取键盘的设置。显示的内容可能与键盘中保存的不同；请拔下键盘再重新插上，以重新读取。</source>
        <translation>The keyboard&apos;s settings could not be read. What is shown may not be what the keyboard holds; unplug the keyboard and plug it in again to read them again.</translation>
    </message>
    <message>
        <source>键盘正在重新连接。您的修改已保留，请稍后再试。</source>
        <translation>The keyboard is reconnecting. Your changes are kept; please try again in a moment.</translation>
    </message>
    <message>
        <source>键盘已重新插上。未保存的修改已放弃，窗口显示的是键盘中保存的设置。</source>
        <translation>The keyboard was plugged in again. Changes that were not saved were dropped; the window shows what the keyboard holds.</translation>
    </message>
    <message>
        <source>固件升级程序正在运行。您的修改已保留，请在它结束后再试。</source>
        <translation>The firmware updater is running. Your changes are kept; please try again once it has finished.</translation>
    </message>
    <message>
        <source>只有前 32 个宏可以指定给按键。</source>
        <translation>Only the first 32 macros can be given to a key.</translation>
    </message>
    <message>
        <source>此按键不能使用这个选择。</source>
        <translation>This key cannot take that choice.</translation>
    </message>
    <message>
        <source>键盘已恢复出厂设置，但读回设置失败。按键指定已清除；在重新插上键盘之前，显示的灯光可能与键盘的不同。</source>
        <translation>The keyboard was reset to its factory settings, but reading them back failed. The key assignments were cleared; the lighting shown may differ from the keyboard&apos;s until it is plugged in again.</translation>
    </message>
    <message>
        <source>正在读取键盘，请稍后再试。</source>
        <translation>Varkel is reading the keyboard; please try again in a moment.</translation>
    </message>
    <message>
        <source>固件升级程序正在运行。请在它结束后再试。</source>
        <translation>The firmware updater is running. Please try again once it has finished.</translation>
    </message>
</context>
<context>
    <name>varkel::LightsWhileLocked</name>
    <message>
        <source>%1 不是可用的亮度记录，已删除。键盘的亮度保持现状。</source>
        <translation>%1 is no usable brightness record and was removed. The keyboard keeps its brightness as it is.</translation>
    </message>
    <message>
        <source>键盘没有应答，锁屏时没有关闭灯光。</source>
        <translation>The keyboard did not answer; its lights were not turned off for the lock.</translation>
    </message>
    <message>
        <source>键盘没有应答，亮度没有恢复；下次解锁或启动时再恢复。</source>
        <translation>The keyboard did not answer; its brightness was not restored. It will be at the next unlock or start.</translation>
    </message>
    <message>
        <source>唤醒后无法读取键盘，没有恢复它的设置。</source>
        <translation>The keyboard could not be read after the wake-up; its settings were not restored.</translation>
    </message>
</context>
<context>
    <name>varkel::Notifier</name>
    <message>
        <source>已切换配置</source>
        <translation>Profile switched</translation>
    </message>
    <message>
        <source>%1：配置 %2</source>
        <translation>%1: profile %2</translation>
    </message>
    <message>
        <source>配置写入键盘失败</source>
        <translation>The keyboard did not take the profile</translation>
    </message>
    <message>
        <source>跟随规则被跳过</source>
        <translation>A following rule was skipped</translation>
    </message>
</context>
<context>
    <name>varkel::TrayIcon</name>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>关于 Varkel(&amp;A)...</source>
        <translation>&amp;About Varkel...</translation>
    </message>
    <message>
        <source>开机启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>程序的路径中有换行符，启动项写不下它。</source>
        <translation>The program&apos;s path holds a line break, which the entry cannot hold.</translation>
    </message>
    <message>
        <source>无法更改开机启动项 %1。%2</source>
        <translation>Cannot change the login start entry %1. %2</translation>
    </message>
    <message>
        <source>按应用自动切换配置</source>
        <translation>Switch profiles by application</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>无法加载这个配置文件
</source>
        <translation>This profile cannot be loaded.
</translation>
    </message>
    <message>
        <source>键盘正在重新连接。请稍后再试。</source>
        <translation>The keyboard is reconnecting. Please try again in a moment.</translation>
    </message>
    <message>
        <source>键盘没有应答，配置文件没有写入键盘。</source>
        <translation>The keyboard did not answer; the profile was not written to it.</translation>
    </message>
    <message>
        <source>锁屏时关闭键盘灯光</source>
        <translation>Keyboard dark while the screen is locked</translation>
    </message>
    <message>
        <source>切换配置时通知</source>
        <translation>Notify when the profile switches</translation>
    </message>
</context>
</TS>
