<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>nothing to do</source>
        <translation>没有要做的事(请给出 --start 等命令)</translation>
    </message>
    <message>
        <source>%1 goes with %2</source>
        <translation>%1 只能与 %2 一起使用</translation>
    </message>
    <message>
        <source>--start or --history</source>
        <translation>--start 或 --history</translation>
    </message>
    <message>
        <source>--start or --history or --doctor</source>
        <translation>--start、--history 或 --doctor</translation>
    </message>
    <message>
        <source>the port '%1' is given twice</source>
        <translation>串口 '%1' 给出了两次</translation>
    </message>
    <message>
        <source>--outcome '%1': succeeded, failed, no-answer, port-failed, device-lost or interrupted</source>
        <translation>--outcome '%1' 无效: 应为 succeeded、failed、no-answer、port-failed、device-lost 或 interrupted</translation>
    </message>
    <message>
        <source>--procedure '%1': 'code download', 'data download' or 'data upload' ($, # or %)</source>
        <translation>--procedure '%1' 无效: 应为 'code download'、'data download' 或 'data upload' ($、# 或 %)</translation>
    </message>
    <message>
        <source>--cradles goes with --serve and names the ports itself: no --port</source>
        <translation>--cradles 只能与 --serve 一起使用, 它自己决定串口: 不能再给 --port</translation>
    </message>
    <message>
        <source>--csv and --json do not go together</source>
        <translation>--csv 和 --json 不能一起使用</translation>
    </message>
    <message>
        <source>--grace takes 0 to %1 ms</source>
        <translation>--grace 的值应为 0 到 %1 毫秒</translation>
    </message>
    <message>
        <source>--image-sha256 goes with --file and takes 64 hexadecimal digits</source>
        <translation>--image-sha256 只能与 --file 一起使用, 值为 64 位十六进制数</translation>
    </message>
    <message>
        <source>--lang takes zh or en</source>
        <translation>--lang 的值应为 zh 或 en</translation>
    </message>
    <message>
        <source>--line-log goes with one --port only</source>
        <translation>--line-log 只能与一个 --port 一起使用</translation>
    </message>
    <message>
        <source>--line-log names one exchange's file; it does not go with --serve</source>
        <translation>--line-log 指定的是一次传送的文件, 不能与 --serve 一起使用</translation>
    </message>
    <message>
        <source>--no-file goes with neither --file nor --map nor --image-sha256</source>
        <translation>--no-file 不能与 --file、--map 或 --image-sha256 一起使用</translation>
    </message>
    <message>
        <source>--probe-interval goes with --serve and takes %1 to %2 ms</source>
        <translation>--probe-interval 只能与 --serve 一起使用, 值为 %1 到 %2 毫秒</translation>
    </message>
    <message>
        <source>--push sends the records; it takes no filter, --summary, --csv or --json</source>
        <translation>--push 用于发送记录, 不能带筛选条件、--summary、--csv 或 --json</translation>
    </message>
    <message>
        <source>--port '%1': %2</source>
        <translation>--port '%1' 不可用: %2</translation>
    </message>
    <message>
        <source>--record-to: %1</source>
        <translation>--record-to 不可用: %1</translation>
    </message>
    <message>
        <source>--since: %1</source>
        <translation>--since 的值应为: %1</translation>
    </message>
    <message>
        <source>--until: %1</source>
        <translation>--until 的值应为: %1</translation>
    </message>
    <message>
        <source>no such port name (COM1 to COM9, a device path, a cradle's label such as usb-1.2.3, rfc2217://HOST:PORT or socket://HOST:PORT)</source>
        <translation>没有这个串口名称(应为 COM1 到 COM9、设备路径、底座标签如 usb-1.2.3、rfc2217://主机:端口 或 socket://主机:端口)</translation>
    </message>
    <message>
        <source>unknown or incomplete option '%1'</source>
        <translation>未知或不完整的选项 '%1'</translation>
    </message>
    <message>
        <source>its station ended; starting it again in %1 s</source>
        <translation>它的站点已结束; %1 秒后重新启动</translation>
    </message>
    <message>
        <source>plugged in (%1); serving it</source>
        <translation>已插入(%1); 开始服务</translation>
    </message>
    <message>
        <source>plugged in again (%1); serving it again</source>
        <translation>已重新插入(%1); 恢复服务</translation>
    </message>
    <message>
        <source>unplugged; its station waits for it</source>
        <translation>已拔出; 它的站点等待它重新插入</translation>
    </message>
    <message>
        <source>zorvan: cannot follow the cradles in %1: %2</source>
        <translation>zorvan: 无法监视 %1 中的底座: %2</translation>
    </message>
    <message>
        <source>zorvan: following the cradles in %1 (%2 there now)</source>
        <translation>zorvan: 正在监视 %1 中的底座(现有 %2 个)</translation>
    </message>
    <message>
        <source>while waiting for a handheld</source>
        <translation>(等待手持机时)</translation>
    </message>
    <message>
        <source>interrupted by %1 %2</source>
        <translation>已被 %1 中断 %2</translation>
    </message>
    <message>
        <source>waiting for a handheld (%1)</source>
        <translation>等待手持机 (%1)</translation>
    </message>
    <message>
        <source>waiting for a handheld</source>
        <translation>等待手持机</translation>
    </message>
    <message>
        <source>zorvan: served %1 handheld: %2</source>
        <translation>zorvan: 共服务 %1 台手持机: %2</translation>
    </message>
    <message>
        <source>zorvan: served %1 handhelds: %2</source>
        <translation>zorvan: 共服务 %1 台手持机: %2</translation>
    </message>
    <message>
        <source>zorvan: the device %1 went away during the %2</source>
        <translation>zorvan: 设备 %1 在%2过程中断开</translation>
    </message>
    <message>
        <source>zorvan: the device %1 went away at the probe</source>
        <translation>zorvan: 设备 %1 在探测手持机时断开</translation>
    </message>
    <message>
        <source>By day</source>
        <translation>按日期</translation>
    </message>
    <message>
        <source>By image</source>
        <translation>按映像</translation>
    </message>
    <message>
        <source>By station</source>
        <translation>按站点</translation>
    </message>
    <message>
        <source>YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] (local time) or today</source>
        <translation>YYYY-MM-DD、YYYY-MM-DD HH:MM[:SS] (本地时间) 或 today</translation>
    </message>
    <message>
        <source>started</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>port</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>procedure</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>outcome</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>step</source>
        <translation>步骤</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>字节数</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>秒数</translation>
    </message>
    <message>
        <source>file</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>text</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>exchanges</source>
        <translation>传送次数</translation>
    </message>
    <message>
        <source>succeeded</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>share</source>
        <translation>成功率</translation>
    </message>
    <message>
        <source>failed by step</source>
        <translation>按步骤分列的失败</translation>
    </message>
    <message>
        <source>station</source>
        <translation>站点</translation>
    </message>
    <message>
        <source>image</source>
        <translation>映像</translation>
    </message>
    <message>
        <source>day</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>zorvan: %1 record sent to %2, %3 still wait: %4</source>
        <translation>zorvan: 已发送 %1 条记录到 %2, 仍有 %3 条在等待: %4</translation>
    </message>
    <message>
        <source>zorvan: %1 records sent to %2, %3 still wait: %4</source>
        <translation>zorvan: 已发送 %1 条记录到 %2, 仍有 %3 条在等待: %4</translation>
    </message>
    <message>
        <source>zorvan: %1 record sent to %2; none wait</source>
        <translation>zorvan: 已发送 %1 条记录到 %2; 没有等待中的记录</translation>
    </message>
    <message>
        <source>zorvan: %1 records sent to %2; none wait</source>
        <translation>zorvan: 已发送 %1 条记录到 %2; 没有等待中的记录</translation>
    </message>
    <message>
        <source>zorvan: %1 records of the old history have no outcome and are not counted</source>
        <translation>zorvan: 旧历史记录中有 %1 条没有结果, 未计入</translation>
    </message>
    <message>
        <source>zorvan: no exchanges match</source>
        <translation>zorvan: 没有符合条件的传送</translation>
    </message>
    <message>
        <source>zorvan: no exchanges recorded yet</source>
        <translation>zorvan: 还没有记录任何传送</translation>
    </message>
    <message>
        <source>permission denied: join the dialout group (%1, then log in again)</source>
        <translation>权限不够: 请加入 dialout 组(%1, 然后重新登录)</translation>
    </message>
    <message>
        <source>Cradles in %1 (--port takes the label):</source>
        <translation>%1 中的底座(--port 可使用标签):</translation>
    </message>
    <message>
        <source>No cradle in %1 (a USB serial adapter plugged in makes one).</source>
        <translation>%1 中没有底座(插入 USB 串口适配器即成为一个底座)。</translation>
    </message>
    <message>
        <source>No other serial device (USB adapters show up as /dev/ttyUSB* or /dev/ttyACM*).</source>
        <translation>没有其他串口设备(USB 适配器显示为 /dev/ttyUSB* 或 /dev/ttyACM*)。</translation>
    </message>
    <message>
        <source>Serial devices that no COM port stands for, with the command that maps each:</source>
        <translation>没有任何 COM 端口代表的串口设备, 以及映射每个设备的命令:</translation>
    </message>
    <message>
        <source>cradle</source>
        <translation>底座</translation>
    </message>
    <message>
        <source>device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>driver</source>
        <translation>驱动程序</translation>
    </message>
    <message>
        <source>opens</source>
        <translation>可以打开</translation>
    </message>
    <message>
        <source>held by another program</source>
        <translation>已被其他程序占用</translation>
    </message>
    <message>
        <source>no such device</source>
        <translation>没有这个设备</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>不是串口设备</translation>
    </message>
    <message>
        <source>not mapped: no serial port behind it that this user may use; map it: %1</source>
        <translation>未映射: 后面没有当前用户可用的串口; 请映射: %1</translation>
    </message>
    <message>
        <source>zorvan: Image: %1, %2 bytes, SHA-256 %3</source>
        <translation>zorvan: 映像: %1, %2 字节, SHA-256 %3</translation>
    </message>
    <message>
        <source>zorvan: cannot read the image '%1': %2</source>
        <translation>zorvan: 无法读取映像文件 '%1': %2</translation>
    </message>
    <message>
        <source>zorvan: cannot read the symbol map '%1': %2</source>
        <translation>zorvan: 无法读取符号表文件 '%1': %2</translation>
    </message>
    <message>
        <source>zorvan: the entry address is read from it; make it from the program the image was built from: %1</source>
        <translation>zorvan: 入口地址从符号表中读取; 请用 nm 从生成映像的程序生成它: %1</translation>
    </message>
    <message>
        <source>zorvan: the image is not the one chosen (SHA-256 %1): each download of it is refused</source>
        <translation>zorvan: 映像已不是选定时的那个(SHA-256 %1): 每次下载都会被拒绝</translation>
    </message>
    <message>
        <source>zorvan: cannot write the line log '%1': %2</source>
        <translation>zorvan: 无法写入线路记录文件 '%1': %2</translation>
    </message>
    <message>
        <source>zorvan: cannot start the station: %1</source>
        <translation>zorvan: 无法启动站点: %1</translation>
    </message>
    <message>
        <source>ended with status %1</source>
        <translation>以状态 %1 结束</translation>
    </message>
    <message>
        <source>killed by signal %1</source>
        <translation>被信号 %1 终止</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>未启动</translation>
    </message>
    <message>
        <source>unplugged</source>
        <translation>已拔出</translation>
    </message>
    <message>
        <source>image bytes</source>
        <translation>映像字节数</translation>
    </message>
    <message>
        <source>last exchange</source>
        <translation>上次传送</translation>
    </message>
    <message>
        <source>done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>no-answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>port-failed</source>
        <translation>串口失败</translation>
    </message>
    <message>
        <source>device-lost</source>
        <translation>设备断开</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>this PC</source>
        <translation>本机</translation>
    </message>
    <message>
        <source>%1: ok</source>
        <translation>%1: 正常</translation>
    </message>
    <message>
        <source>%1: ok (%2)</source>
        <translation>%1: 正常 (%2)</translation>
    </message>
    <message>
        <source>%1: ok (%2, served by zorvan, process %3)</source>
        <translation>%1: 正常 (%2, 由 zorvan 进程 %3 服务)</translation>
    </message>
    <message>
        <source>%1: %2; fix: %3</source>
        <translation>%1: %2; 解决办法: %3</translation>
    </message>
    <message>
        <source>%1: a network port; only local devices are checked here</source>
        <translation>%1: 网络端口; 这里只检查本地设备</translation>
    </message>
    <message>
        <source>zorvan --doctor: nothing to fix</source>
        <translation>zorvan --doctor: 没有需要解决的问题</translation>
    </message>
    <message>
        <source>zorvan --doctor: %1 thing to fix</source>
        <translation>zorvan --doctor: 有 %1 个问题需要解决</translation>
    </message>
    <message>
        <source>zorvan --doctor: %1 things to fix</source>
        <translation>zorvan --doctor: 有 %1 个问题需要解决</translation>
    </message>
    <message>
        <source>brltty takes USB serial adapters (CH340, CP210x, FTDI) for braille displays and holds them (%1)</source>
        <translation>brltty 会把 USB 串口适配器(CH340、CP210x、FTDI)当作盲文显示器并占用它们(%1)</translation>
    </message>
    <message>
        <source>sudo apt-get purge brltty (unless a braille display is used)</source>
        <translation>sudo apt-get purge brltty (除非在使用盲文显示器)</translation>
    </message>
    <message>
        <source>%1 has no cradle name in %2 (udev did not name it)</source>
        <translation>%1 在 %2 中没有底座名称(udev 没有为它命名)</translation>
    </message>
    <message>
        <source>no cradle is plugged in and no COM port is mapped</source>
        <translation>没有插入底座, 也没有映射 COM 端口</translation>
    </message>
    <message>
        <source>plug a cradle's adapter in, then zorvan --list-ports</source>
        <translation>插入底座的适配器, 然后运行 zorvan --list-ports</translation>
    </message>
    <message>
        <source>%1 is not mapped: it means %2, %3</source>
        <translation>%1 未映射: 它代表 %2, %3</translation>
    </message>
    <message>
        <source>which has no serial port behind it or only root may use</source>
        <translation>而它后面没有串口, 或只有 root 能用</translation>
    </message>
    <message>
        <source>%1 links %2, which is not there</source>
        <translation>%1 链接到 %2, 但它不存在</translation>
    </message>
    <message>
        <source>plug the adapter in, or map %1 again: %2</source>
        <translation>插入适配器, 或重新映射 %1: %2</translation>
    </message>
    <message>
        <source>no cradle %1 is plugged in</source>
        <translation>没有插入底座 %1</translation>
    </message>
    <message>
        <source>plug the cradle's adapter in (zorvan --list-ports lists the cradles)</source>
        <translation>插入底座的适配器(zorvan --list-ports 列出底座)</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 不存在</translation>
    </message>
    <message>
        <source>zorvan --list-ports (the devices there)</source>
        <translation>zorvan --list-ports (列出现有的设备)</translation>
    </message>
    <message>
        <source>%1 may be used by the group %2, which %3 joined after this login</source>
        <translation>%1 只能由组 %2 使用, 而 %3 是在本次登录之后加入该组的</translation>
    </message>
    <message>
        <source>log out and in again</source>
        <translation>注销后重新登录</translation>
    </message>
    <message>
        <source>%1 may be used by the group %2 only</source>
        <translation>%1 只能由组 %2 使用</translation>
    </message>
    <message>
        <source>sudo usermod -aG %1 %2, then log in again</source>
        <translation>sudo usermod -aG %1 %2, 然后重新登录</translation>
    </message>
    <message>
        <source>%1 may be used by %2 only (mode %3, group %4)</source>
        <translation>%1 只能由 %2 使用(权限 %3, 组 %4)</translation>
    </message>
    <message>
        <source>sudo setfacl -m u:%1:rw %2 (until the device is made again)</source>
        <translation>sudo setfacl -m u:%1:rw %2 (在设备重新建立之前有效)</translation>
    </message>
    <message>
        <source>%1 is held by process %2 (%3)</source>
        <translation>%1 被进程 %2 (%3) 占用</translation>
    </message>
    <message>
        <source>sudo systemctl stop ModemManager (and see the next lines)</source>
        <translation>sudo systemctl stop ModemManager (并参看下面几行)</translation>
    </message>
    <message>
        <source>kill %1 (once it is done with the port)</source>
        <translation>kill %1 (在它用完串口之后)</translation>
    </message>
    <message>
        <source>%1 is held by another program that this user cannot see</source>
        <translation>%1 被当前用户看不到的其他程序占用</translation>
    </message>
    <message>
        <source>%1 does not open: %2</source>
        <translation>%1 无法打开: %2</translation>
    </message>
    <message>
        <source>check the adapter and its cable; zorvan --list-ports</source>
        <translation>检查适配器及其电缆; zorvan --list-ports</translation>
    </message>
    <message>
        <source>ModemManager runs and may probe %1 with AT commands, holding it for seconds and sending bytes to the handheld</source>
        <translation>ModemManager 正在运行, 可能会用 AT 命令探测 %1, 占用它数秒并向手持机发送字节</translation>
    </message>
    <message>
        <source>install zorvan's package (its udev rules %1 keep ModemManager off USB serial adapters), or %2</source>
        <translation>安装 zorvan 的软件包(其 udev 规则 %1 让 ModemManager 不碰 USB 串口适配器), 或 %2</translation>
    </message>
    <message>
        <source>%1's latency timer is %2 ms: the adapter holds what the handheld sends up to that long</source>
        <translation>%1 的延迟计时器为 %2 毫秒: 适配器会把手持机发来的数据最多保留这么久</translation>
    </message>
    <message>
        <source>echo 1 | sudo tee /sys/class/tty/%1/device/latency_timer (zorvan's udev rules set it for FTDI adapters)</source>
        <translation>echo 1 | sudo tee /sys/class/tty/%1/device/latency_timer (zorvan 的 udev 规则会为 FTDI 适配器设置它)</translation>
    </message>
    <message>
        <source>%1's driver (%2) refuses low latency: answers may come late</source>
        <translation>%1 的驱动程序(%2)不接受低延迟: 应答可能晚到</translation>
    </message>
    <message>
        <source>give the stations a longer answer grace: --grace 50</source>
        <translation>给站点更长的应答宽限: --grace 50</translation>
    </message>
    <message>
        <source>%1 links %2, whose number may change from one plug-in to the next</source>
        <translation>%1 链接到 %2, 而它的编号在每次插入时可能不同</translation>
    </message>
    <message>
        <source>the RECORDTO setting: %1</source>
        <translation>RECORDTO 设置不可用: %1</translation>
    </message>
    <message>
        <source>COM1 to COM9, a device path such as /dev/ttyUSB0, or a</source>
        <translation>COM1 到 COM9, 设备路径(如 /dev/ttyUSB0), 或</translation>
    </message>
    <message>
        <source>port on a serial device server: rfc2217://HOST:PORT or</source>
        <translation>串口服务器上的端口: rfc2217://主机:端口 或</translation>
    </message>
    <message>
        <source>socket://HOST:PORT (default: the port chosen in the window</source>
        <translation>socket://主机:端口 (默认: 上次在窗口中</translation>
    </message>
    <message>
        <source>last time); given more than once, one exchange per port at</source>
        <translation>选定的串口); 给出多次时, 每个串口同时进行</translation>
    </message>
    <message>
        <source>once (below)</source>
        <translation>一次传送(见下文)</translation>
    </message>
    <message>
        <source>only the exchanges on this port, device or cradle (COMn in</source>
        <translation>只列出这个串口、设备或底座上的传送(COMn 不分</translation>
    </message>
    <message>
        <source>any case); given more than once, on any of them</source>
        <translation>大小写); 给出多次时, 列出其中任何一个上的</translation>
    </message>
    <message>
        <source>firmware image for a '$' exchange; its symbol map is PATH</source>
        <translation>'$' 传送所用的固件映像文件; 其符号表文件为 PATH</translation>
    </message>
    <message>
        <source>with the extension .nm. It must exist and be readable before</source>
        <translation>换成扩展名 .nm。打开串口之前, 它必须存在并且</translation>
    </message>
    <message>
        <source>the port is opened. Its SHA-256 and size are taken then, and</source>
        <translation>可读。此时记下它的 SHA-256 和大小, 每次下载都</translation>
    </message>
    <message>
        <source>each download proves that the bytes it reads still have that</source>
        <translation>验证读到的字节仍然具有这个 SHA-256: 之后改动过</translation>
    </message>
    <message>
        <source>SHA-256: an image changed since is refused (exit status 5),</source>
        <translation>的映像被拒绝(退出状态 5),</translation>
    </message>
    <message>
        <source>nothing sent after the probe's answer. Without --file one</source>
        <translation>探测应答之后不发送任何数据。不给 --file 时, 单次</translation>
    </message>
    <message>
        <source>exchange takes the path stored for the window; serving and</source>
        <translation>传送使用窗口保存的路径; 连续服务和</translation>
    </message>
    <message>
        <source>several ports take none</source>
        <translation>多个串口不使用任何映像</translation>
    </message>
    <message>
        <source>the image's symbol map instead (the station board passes the</source>
        <translation>改用这个符号表文件(站点面板传递它的"浏览"按钮</translation>
    </message>
    <message>
        <source>map that its Browse button chose)</source>
        <translation>选定的符号表)</translation>
    </message>
    <message>
        <source>the --file image's SHA-256 (64 hex digits) as it</source>
        <translation>--file 映像在选定时的 SHA-256 (64 位十六进制数),</translation>
    </message>
    <message>
        <source>was chosen, in place of the one it has now: a download of</source>
        <translation>代替它现在的 SHA-256: 下载任何其他映像</translation>
    </message>
    <message>
        <source>any other image is refused as above (the station board</source>
        <translation>都按上述方式拒绝(站点面板传递</translation>
    </message>
    <message>
        <source>passes the SHA-256 taken when its image was chosen)</source>
        <translation>选定映像时记下的 SHA-256)</translation>
    </message>
    <message>
        <source>no firmware image: a '$' exchange is refused at once, with a</source>
        <translation>不用固件映像: '$' 传送立即被拒绝, 并给出一行</translation>
    </message>
    <message>
        <source>line saying to choose an image (the stored path is not used)</source>
        <translation>提示选择映像(不使用保存的路径)</translation>
    </message>
    <message>
        <source>JSON Lines on standard output instead of the transcript, one</source>
        <translation>在标准输出上写 JSON Lines 代替传送记录, 每行</translation>
    </message>
    <message>
        <source>object a line, flushed at once: start, phase, progress, line,</source>
        <translation>一个对象, 立即刷新: start、phase、progress、line、</translation>
    </message>
    <message>
        <source>box and end (outcome, exit status, bytes, seconds, file, the</source>
        <translation>box 和 end (结果、退出状态、字节数、秒数、文件、</translation>
    </message>
    <message>
        <source>image's SHA-256, the run id of its record), as</source>
        <translation>映像的 SHA-256、其记录的运行编号), 格式见</translation>
    </message>
    <message>
        <source>events.schema.json in the documentation describes</source>
        <translation>文档中的 events.schema.json</translation>
    </message>
    <message>
        <source>how long an answer of the handheld may come late, 0 to 1000</source>
        <translation>手持机的应答最多可以晚到多久, 0 到 1000</translation>
    </message>
    <message>
        <source>ms (default: the GRACE setting, else 25, or 200 on a</source>
        <translation>毫秒(默认: GRACE 设置, 否则为 25, 网络端口为 200,</translation>
    </message>
    <message>
        <source>network port, whose answers come a round trip later). A USB</source>
        <translation>因为其应答晚一个往返时间)。USB</translation>
    </message>
    <message>
        <source>serial adapter holds what it receives up to its latency</source>
        <translation>串口适配器会把收到的数据最多保留到其延迟</translation>
    </message>
    <message>
        <source>timer (often 16 ms); 0 reads each answer once, right after the</source>
        <translation>计时器的时长(常为 16 毫秒); 0 表示在协议的停顿之后</translation>
    </message>
    <message>
        <source>protocol's pause, and suits only ports without such delay</source>
        <translation>立即读取一次应答, 只适用于没有这种延迟的串口</translation>
    </message>
    <message>
        <source>write every byte sent and received, every pause and</source>
        <translation>把发送和接收的每个字节、每次停顿和</translation>
    </message>
    <message>
        <source>every purge to FILE as it happens, one line each with its</source>
        <translation>每次清空缓冲区即时写入 FILE, 每项一行, 带有</translation>
    </message>
    <message>
        <source>time in microseconds since the start: '&lt;us&gt; &gt; hex' sent,</source>
        <translation>自开始起的微秒数: '&lt;us&gt; &gt; hex' 为发送,</translation>
    </message>
    <message>
        <source>'&lt;us&gt; &lt; hex' received, '&lt;us&gt; # text' the rest. A write is</source>
        <translation>'&lt;us&gt; &lt; hex' 为接收, '&lt;us&gt; # text' 为其他。写入的</translation>
    </message>
    <message>
        <source>timed when its bytes reach the driver</source>
        <translation>时间是其字节到达驱动程序的时刻</translation>
    </message>
    <message>
        <source>keep serving: after each exchange wait for the next handheld</source>
        <translation>连续服务: 每次传送之后等待下一台手持机</translation>
    </message>
    <message>
        <source>and run again, until interrupted (below)</source>
        <translation>并再次运行, 直到被中断(见下文)</translation>
    </message>
    <message>
        <source>with --serve, instead of --port: a station for every cradle</source>
        <translation>与 --serve 一起, 代替 --port: 为每个底座</translation>
    </message>
    <message>
        <source>(USB socket, /dev/serial/by-path) and for each one plugged</source>
        <translation>(USB 插口, /dev/serial/by-path) 以及之后插入的每个底座</translation>
    </message>
    <message>
        <source>in later, named by its label (usb-1.2.3); an unplugged</source>
        <translation>各开一个站点, 以其标签命名(usb-1.2.3); 拔出的</translation>
    </message>
    <message>
        <source>cradle's station waits for it (below)</source>
        <translation>底座的站点会等待它(见下文)</translation>
    </message>
    <message>
        <source>while serving, the pause between two probes for the</source>
        <translation>连续服务时, 两次探测下一台手持机之间的</translation>
    </message>
    <message>
        <source>next handheld, 100 to 60000 ms (default: the PROBEINTERVAL</source>
        <translation>间隔, 100 到 60000 毫秒(默认: 站点的 PROBEINTERVAL</translation>
    </message>
    <message>
        <source>setting of the stations, else 1000)</source>
        <translation>设置, 否则为 1000)</translation>
    </message>
    <message>
        <source>the line's server that the records of this run go to</source>
        <translation>本次运行的记录要发送到的产线服务器</translation>
    </message>
    <message>
        <source>(default: the RECORDTO setting): a libpq URI,</source>
        <translation>(默认: RECORDTO 设置): 一个 libpq URI,</translation>
    </message>
    <message>
        <source>the password only from ~/.pgpass (PGPASSFILE), never in the URI</source>
        <translation>密码只从 ~/.pgpass (PGPASSFILE) 读取, 不得写在 URI 中</translation>
    </message>
    <message>
        <source>the line's server that --push sends to (default: the</source>
        <translation>--push 要发送到的产线服务器(默认:</translation>
    </message>
    <message>
        <source>RECORDTO setting)</source>
        <translation>RECORDTO 设置)</translation>
    </message>
    <message>
        <source>only the exchanges that began at TIME or later: YYYY-MM-DD,</source>
        <translation>只列出在 TIME 或之后开始的传送: YYYY-MM-DD、</translation>
    </message>
    <message>
        <source>YYYY-MM-DD HH:MM[:SS] (local time), or today</source>
        <translation>YYYY-MM-DD HH:MM[:SS] (本地时间) 或 today</translation>
    </message>
    <message>
        <source>only those that began before TIME; a day alone counts</source>
        <translation>只列出在 TIME 之前开始的传送; 只给日期时</translation>
    </message>
    <message>
        <source>whole (--until today: up to now)</source>
        <translation>包括整天(--until today: 到现在为止)</translation>
    </message>
    <message>
        <source>only those that ended so: succeeded, failed, no-answer,</source>
        <translation>只列出以此结果结束的传送: succeeded、failed、no-answer、</translation>
    </message>
    <message>
        <source>port-failed, device-lost or interrupted; given more than</source>
        <translation>port-failed、device-lost 或 interrupted; 给出多次时,</translation>
    </message>
    <message>
        <source>once, any of them</source>
        <translation>列出其中任何一种</translation>
    </message>
    <message>
        <source>only those of this procedure: 'code download', 'data</source>
        <translation>只列出这种操作的传送: 'code download'、'data</translation>
    </message>
    <message>
        <source>download' or 'data upload' (or its character: $, #, %); given</source>
        <translation>download' 或 'data upload' (或其字符: $、#、%); 给出</translation>
    </message>
    <message>
        <source>more than once, any of them</source>
        <translation>多次时, 列出其中任何一种</translation>
    </message>
    <message>
        <source>instead of the records, per station, per image and per</source>
        <translation>不列记录, 而是按站点、按映像和按日期</translation>
    </message>
    <message>
        <source>day: the exchanges, those that succeeded, those that did</source>
        <translation>汇总: 传送次数、成功次数、未成功的</translation>
    </message>
    <message>
        <source>not by the step they failed at, and the share that succeeded</source>
        <translation>按失败的步骤分列, 以及成功率</translation>
    </message>
    <message>
        <source>the records (or the summary) as CSV, every column, a header</source>
        <translation>以 CSV 输出记录(或汇总), 包含每一列, 第一行</translation>
    </message>
    <message>
        <source>line first</source>
        <translation>为表头</translation>
    </message>
    <message>
        <source>the records (or the summary) as JSON Lines, one object a</source>
        <translation>以 JSON Lines 输出记录(或汇总), 每行一个</translation>
    </message>
    <message>
        <source>line</source>
        <translation>对象</translation>
    </message>
    <message>
        <source>send the records that wait for the line's server now and</source>
        <translation>立即发送等待发往产线服务器的记录, 并</translation>
    </message>
    <message>
        <source>say how many went; exit status 1 while some still wait</source>
        <translation>报告发送了多少; 仍有记录等待时退出状态为 1</translation>
    </message>
    <message>
        <source>Moves files between this computer and a handheld terminal over a serial</source>
        <translation>通过串口线(115200 位/秒, 8 个数据位, 无校验, 1 个停止位)</translation>
    </message>
    <message>
        <source>line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld</source>
        <translation>在这台电脑和手持终端之间传送文件。由手持机</translation>
    </message>
    <message>
        <source>chooses what happens: firmware into its flash ('$'), a data file to it</source>
        <translation>决定做什么: 把固件写入其闪存('$')、把数据文件下载给它</translation>
    </message>
    <message>
        <source>('#') or a data file from it ('%').</source>
        <translation>('#') 或从它上传数据文件('%')。</translation>
    </message>
    <message>
        <source>Without options the window opens. With --start one exchange runs without a</source>
        <translation>不带选项时打开窗口。带 --start 时不开窗口进行一次传送,</translation>
    </message>
    <message>
        <source>window, exactly as pressing Start would:</source>
        <translation>与按"启动"完全相同:</translation>
    </message>
    <message>
        <source>History: every exchange, in the window or not, is one record of the run</source>
        <translation>历史记录: 每次传送, 无论是否在窗口中, 都是</translation>
    </message>
    <message>
        <source>database $XDG_STATE_HOME/zorvan/runs.sqlite (~/.local/state/zorvan/</source>
        <translation>运行数据库 $XDG_STATE_HOME/zorvan/runs.sqlite (~/.local/state/zorvan/</translation>
    </message>
    <message>
        <source>runs.sqlite): its run id, start and end, this PC (the STATION setting, else</source>
        <translation>runs.sqlite) 中的一条记录: 运行编号、开始和结束时间、本机(STATION 设置, 否则为</translation>
    </message>
    <message>
        <source>the host name), the user, the port, device and cradle, the procedure, the</source>
        <translation>主机名)、用户、串口、设备和底座、操作、</translation>
    </message>
    <message>
        <source>image with its SHA-256 and size or the data file, the outcome by name, the</source>
        <translation>映像及其 SHA-256 和大小或数据文件、结果名称、</translation>
    </message>
    <message>
        <source>step that failed, the bytes, the seconds and the texts shown. Nothing is</source>
        <translation>失败的步骤、字节数、秒数以及显示过的文字。不会因为</translation>
    </message>
    <message>
        <source>dropped for size; a DWORD setting RECORDDAYS keeps that many days only.</source>
        <translation>大小而删除记录; DWORD 设置 RECORDDAYS 可以只保留这么多天。</translation>
    </message>
    <message>
        <source>The lines of an older history.log are taken in once, as they were worded.</source>
        <translation>旧的 history.log 中的行按原样导入一次。</translation>
    </message>
    <message>
        <source>A record that cannot be written is reported once; the transfer goes on.</source>
        <translation>无法写入的记录只报告一次; 传送照常进行。</translation>
    </message>
    <message>
        <source>--history prints the records, newest last; its options:</source>
        <translation>--history 列出记录, 最新的在最后; 其选项:</translation>
    </message>
    <message>
        <source>The line's record: with --record-to URI or a text setting RECORDTO (a libpq</source>
        <translation>产线记录: 给出 --record-to URI 或文本设置 RECORDTO (一个 libpq</translation>
    </message>
    <message>
        <source>URI such as postgresql://zorvan@records.line/line?sslmode=require) every</source>
        <translation>URI, 如 postgresql://zorvan@records.line/line?sslmode=require) 时, 每条</translation>
    </message>
    <message>
        <source>record also goes to that PostgreSQL server's table exchanges (made when</source>
        <translation>记录还会写入该 PostgreSQL 服务器的 exchanges 表(不存在时</translation>
    </message>
    <message>
        <source>missing), as soon as its exchange has ended; the run database keeps it</source>
        <translation>自动建立), 在传送结束后立即写入; 运行数据库保留它,</translation>
    </message>
    <message>
        <source>until the server has committed it. A server that does not answer within</source>
        <translation>直到服务器提交为止。2 秒内没有应答的服务器</translation>
    </message>
    <message>
        <source>2 s is left for later, and what waits goes after the next exchange or</source>
        <translation>留待以后, 等待中的记录在下一次传送之后或用</translation>
    </message>
    <message>
        <source>with --history --push, in order, each record once. The password comes only</source>
        <translation>--history --push 按顺序发送, 每条一次。密码只来自</translation>
    </message>
    <message>
        <source>from libpq's password file (PGPASSFILE, else ~/.pgpass); a URI that holds</source>
        <translation>libpq 的密码文件(PGPASSFILE, 否则为 ~/.pgpass); 包含密码的</translation>
    </message>
    <message>
        <source>one is refused.</source>
        <translation>URI 会被拒绝。</translation>
    </message>
    <message>
        <source>--data-dir-path prints the folder of the data files and creates it when</source>
        <translation>--data-dir-path 显示数据文件夹, 如果它是每个用户自己的文件夹</translation>
    </message>
    <message>
        <source>it is the per-user folder; when the folder cannot be used it says why</source>
        <translation>则创建它; 文件夹无法使用时说明原因</translation>
    </message>
    <message>
        <source>and exits 1.</source>
        <translation>并以状态 1 退出。</translation>
    </message>
    <message>
        <source>Stored settings are read but never written.</source>
        <translation>只读取保存的设置, 从不写入。</translation>
    </message>
    <message>
        <source>Output: each transcript line goes to standard output as soon as it is</source>
        <translation>输出: 传送记录的每一行一写出就送到标准输出</translation>
    </message>
    <message>
        <source>written (UTF-8); the line that the window shows while data moves is not</source>
        <translation>(UTF-8); 窗口在数据传送期间显示的那一行不</translation>
    </message>
    <message>
        <source>printed: its outcome is. Message</source>
        <translation>输出: 输出的是它的结果。消息</translation>
    </message>
    <message>
        <source>boxes go to standard error as 'caption: text'. Progress goes to standard</source>
        <translation>框以 '标题: 文字' 的形式送到标准错误。进度送到标准</translation>
    </message>
    <message>
        <source>error: on a terminal one line updated in place (phase: erasing sector N</source>
        <translation>错误: 在终端上是原地更新的一行(阶段: 擦除第 N/M 扇区、</translation>
    </message>
    <message>
        <source>of M, sending or receiving; a bar, percent, bytes done of the total,</source>
        <translation>发送或接收; 进度条、百分比、已完成/总字节数、</translation>
    </message>
    <message>
        <source>rate, time left), otherwise a plain line at most once a second; at the</source>
        <translation>速率、剩余时间), 否则每秒最多一行普通文字; 结束时</translation>
    </message>
    <message>
        <source>end one summary line (bytes, time, average rate). The total is the</source>
        <translation>输出一行汇总(字节数、时间、平均速率)。总数与窗口</translation>
    </message>
    <message>
        <source>count the window starts from: a firmware image goes in whole blocks of</source>
        <translation>开始时的计数相同: 固件映像按 16 KiB 的整块发送,</translation>
    </message>
    <message>
        <source>16 KiB, so 65536 bytes of image count as 81920.</source>
        <translation>所以 65536 字节的映像计为 81920。</translation>
    </message>
    <message>
        <source>Signals: SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run at the next pause:</source>
        <translation>信号: SIGINT (Ctrl-C)、SIGTERM 和 SIGHUP 在下一个停顿处结束运行:</translation>
    </message>
    <message>
        <source>nothing more is sent, the port is closed, no file on this computer is</source>
        <translation>不再发送任何数据, 关闭串口, 这台电脑上的文件</translation>
    </message>
    <message>
        <source>left changed, and the transcript so far is printed with a line saying</source>
        <translation>都不会被改动, 并输出到此为止的传送记录, 加上一行说明</translation>
    </message>
    <message>
        <source>where the exchange was interrupted and one saying what the handheld</source>
        <translation>传送在哪里被中断, 以及一行说明手持机</translation>
    </message>
    <message>
        <source>needs now. An exchange that had ended before the signal keeps its outcome,</source>
        <translation>现在需要做什么。在信号之前已经结束的传送保留其结果,</translation>
    </message>
    <message>
        <source>and the run ends with its status.</source>
        <translation>运行以它的状态结束。</translation>
    </message>
    <message>
        <source>Several handhelds at once: --port repeated (zorvan --start --port COM1</source>
        <translation>同时连接多台手持机: 重复 --port (zorvan --start --port COM1</translation>
    </message>
    <message>
        <source>--port COM2 ...) runs one station per port, each a zorvan process of its</source>
        <translation>--port COM2 ...) 时每个串口运行一个站点, 各是一个独立的 zorvan 进程,</translation>
    </message>
    <message>
        <source>own with --file, --map, --data-dir, --grace, --serve and --probe-interval</source>
        <translation>并传递 --file、--map、--data-dir、--grace、--serve 和 --probe-interval</translation>
    </message>
    <message>
        <source>passed on (not --line-log). On a terminal standard error shows one</source>
        <translation>(不传递 --line-log)。在终端上, 标准错误为每个站点显示</translation>
    </message>
    <message>
        <source>progress line per station, redrawn in place; the stations' transcript</source>
        <translation>一行原地刷新的进度; 站点的传送记录</translation>
    </message>
    <message>
        <source>lines go to standard output, each after its port ('COM2: order.dat'),</source>
        <translation>各行送到标准输出, 每行前面是其串口('COM2: order.dat'),</translation>
    </message>
    <message>
        <source>and on a pipe only those are written. With</source>
        <translation>在管道上只输出这些行。带</translation>
    </message>
    <message>
        <source>--events the stations' events go to standard output, each with a "port"</source>
        <translation>--events 时, 站点的事件送到标准输出, 每个都带有 "port"</translation>
    </message>
    <message>
        <source>field. A station is given only the image of the command line, with its</source>
        <translation>字段。站点只得到命令行中的映像, 以及命令开始时</translation>
    </message>
    <message>
        <source>SHA-256 as it was when the command began; without --file it refuses</source>
        <translation>它的 SHA-256; 没有 --file 时站点拒绝</translation>
    </message>
    <message>
        <source>firmware (--no-file), never taking the window's stored path. A signal is</source>
        <translation>固件(--no-file), 从不使用窗口保存的路径。信号会</translation>
    </message>
    <message>
        <source>passed on to every station, and each stops as one run does. At the end a</source>
        <translation>传给每个站点, 每个站点像单次运行一样停止。结束时</translation>
    </message>
    <message>
        <source>table on standard error gives each station's port, device, procedure,</source>
        <translation>标准错误上的表格列出每个站点的串口、设备、操作、</translation>
    </message>
    <message>
        <source>file, bytes, seconds, the image's short SHA-256 and size, and outcome.</source>
        <translation>文件、字节数、秒数、映像的短 SHA-256 和大小以及结果。</translation>
    </message>
    <message>
        <source>The exit status is</source>
        <translation>退出状态为</translation>
    </message>
    <message>
        <source>0 when every station succeeded; the stations' own status when they all</source>
        <translation>0: 每个站点都成功; 所有站点以同一个状态结束时</translation>
    </message>
    <message>
        <source>ended with the same one (3: no port opened, 4: no handheld answered);</source>
        <translation>为该状态(3: 没有串口能打开, 4: 没有手持机应答);</translation>
    </message>
    <message>
        <source>otherwise 1, and the table says which failed; 128 + the signal's number</source>
        <translation>否则为 1, 表格说明哪些失败; 被中断时为 128 + 信号</translation>
    </message>
    <message>
        <source>when interrupted.</source>
        <translation>编号。</translation>
    </message>
    <message>
        <source>Serving: with --serve a station does not end after its exchange. It waits</source>
        <translation>连续服务: 带 --serve 时站点在传送之后不结束。它像"启动"</translation>
    </message>
    <message>
        <source>for the next handheld by probing the port as Start does, once every</source>
        <translation>一样探测串口来等待下一台手持机, 每隔</translation>
    </message>
    <message>
        <source>--probe-interval, and runs the exchange the handheld chooses when one</source>
        <translation>--probe-interval 一次, 有手持机应答时运行它选择的</translation>
    </message>
    <message>
        <source>answers; a probe that finds no handheld (or a port that no longer opens)</source>
        <translation>传送; 没有找到手持机的探测(或不再能打开的串口)</translation>
    </message>
    <message>
        <source>is neither shown nor recorded. CAUTION: a probe is a lone carriage return.</source>
        <translation>既不显示也不记录。注意: 探测就是一个回车符。</translation>
    </message>
    <message>
        <source>A handheld that sits on the line but is not in its transfer screen may</source>
        <translation>接在线上但不在传送界面的手持机可能</translation>
    </message>
    <message>
        <source>take it as a press of its Enter key, once every interval. Serve only</source>
        <translation>把它当作按了回车键, 每个间隔一次。只在</translation>
    </message>
    <message>
        <source>where handhelds are put on the line ready to transfer. A port that cannot</source>
        <translation>手持机接上线时已准备好传送的地方使用连续服务。第一次探测时</translation>
    </message>
    <message>
        <source>be opened at the first probe ends the station as one run does. Serving</source>
        <translation>无法打开的串口会像单次运行一样结束站点。连续服务</translation>
    </message>
    <message>
        <source>ends with a signal; the summary then counts each exchange once by its</source>
        <translation>由信号结束; 汇总按结果把每次传送计一次</translation>
    </message>
    <message>
        <source>outcome (done, failed, interrupted when the signal cut it short), and the</source>
        <translation>(完成、失败、被信号打断时为中断),</translation>
    </message>
    <message>
        <source>exit status is 128 + the signal's number. One port on a terminal shows</source>
        <translation>退出状态为 128 + 信号编号。单个串口在终端上于两次传送之间</translation>
    </message>
    <message>
        <source>'waiting for a handheld (n done, m failed)' between exchanges. With</source>
        <translation>显示 '等待手持机 (完成 n, 失败 m)'。带</translation>
    </message>
    <message>
        <source>--events a station writes a "wait" event when it starts and after each</source>
        <translation>--events 时, 站点在开始时和每次传送结束后写一个 "wait"</translation>
    </message>
    <message>
        <source>exchange's end, then start to end for each exchange. Once its image has</source>
        <translation>事件, 然后每次传送从 start 写到 end。映像被改动</translation>
    </message>
    <message>
        <source>changed a serving station refuses each firmware request (exit status 5 in</source>
        <translation>之后, 连续服务的站点拒绝每个固件请求(该传送的 end 事件中</translation>
    </message>
    <message>
        <source>that exchange's end event) and serves data exchanges, until started again.</source>
        <translation>退出状态为 5), 但继续服务数据传送, 直到重新启动。</translation>
    </message>
    <message>
        <source>The station board (zorvan --stations) shows several stations in one</source>
        <translation>站点面板(zorvan --stations) 在一个窗口中显示多个站点:</translation>
    </message>
    <message>
        <source>window: a row each, with Start, Stop, Start all, serving on or off and the</source>
        <translation>每个一行, 带有"启动"、"停止"、"全部启动"、连续服务开关和</translation>
    </message>
    <message>
        <source>firmware image; it keeps its stations under their own key in the settings.</source>
        <translation>固件映像; 它把站点保存在设置中自己的键下。</translation>
    </message>
    <message>
        <source>A station is given only the image in the board's box (none when it is</source>
        <translation>站点只得到面板文件框中的映像(框为空时</translation>
    </message>
    <message>
        <source>empty: firmware is then refused at once), with the SHA-256 taken when it</source>
        <translation>没有: 固件立即被拒绝), 以及选定时记下的 SHA-256,</translation>
    </message>
    <message>
        <source>was chosen, shown short beside it; an image changed since is refused.</source>
        <translation>它以短形式显示在旁边; 之后改动过的映像被拒绝。</translation>
    </message>
    <message>
        <source>Closing the board, or SIGINT, SIGTERM or SIGHUP to it, stops every station</source>
        <translation>关闭面板, 或向它发送 SIGINT、SIGTERM 或 SIGHUP, 会像"停止"一样</translation>
    </message>
    <message>
        <source>as Stop does, waits up to 5 s, ends those still running hard and ends</source>
        <translation>停止每个站点, 最多等待 5 秒, 强行结束仍在运行的站点, 然后</translation>
    </message>
    <message>
        <source>the program; running exchanges are recorded as interrupted.</source>
        <translation>结束程序; 正在进行的传送记为中断。</translation>
    </message>
    <message>
        <source>Follow cradles gives a row to every cradle and to each one plugged in</source>
        <translation>勾选"跟随底座"后, 每个底座以及之后插上的底座各有一行;</translation>
    </message>
    <message>
        <source>later; an unplugged cradle&apos;s row greys and serves again when it is back.</source>
        <translation>拔下的底座所在行变灰, 插回后重新服务。</translation>
    </message>
    <message>
        <source>The counts are today&apos;s, from the run database.</source>
        <translation>计数为今日的计数, 取自运行数据库。</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>退出状态:</translation>
    </message>
    <message>
        <source>0    the transfer succeeded</source>
        <translation>0    传送成功</translation>
    </message>
    <message>
        <source>1    the transfer failed (the transcript's last line says why)</source>
        <translation>1    传送失败(传送记录的最后一行说明原因)</translation>
    </message>
    <message>
        <source>2    bad usage (a port name such as COM10 that no machine has included)</source>
        <translation>2    用法错误(包括任何机器都没有的串口名称, 如 COM10)</translation>
    </message>
    <message>
        <source>3    the port could not be opened or set up, or its device went away</source>
        <translation>3    串口无法打开或设置, 或其设备在传送期间</translation>
    </message>
    <message>
        <source>during the exchange (unplugged, or the far end hung up)</source>
        <translation>断开(被拔出, 或对端挂断)</translation>
    </message>
    <message>
        <source>4    the handheld did not answer</source>
        <translation>4    手持机没有应答</translation>
    </message>
    <message>
        <source>5    the --file image or its symbol map (.nm) does not exist or cannot</source>
        <translation>5    --file 映像或其符号表文件(.nm)不存在或无法</translation>
    </message>
    <message>
        <source>be read, or the --line-log file cannot be written (all checked</source>
        <translation>读取, 或 --line-log 文件无法写入(都在打开串口</translation>
    </message>
    <message>
        <source>before the port is opened); or the image is no longer the one</source>
        <translation>之前检查); 或映像已不是选定时的那个</translation>
    </message>
    <message>
        <source>chosen (its SHA-256 differs; nothing sent after the probe's answer)</source>
        <translation>(其 SHA-256 不同; 探测应答之后不发送任何数据)</translation>
    </message>
    <message>
        <source>130, 143, 129  interrupted by SIGINT, SIGTERM, SIGHUP</source>
        <translation>130, 143, 129  被 SIGINT、SIGTERM、SIGHUP 中断</translation>
    </message>
    <message>
        <source>Ports: COMn is the device that ~/.config/zorvan/dosdevices/comn links to</source>
        <translation>串口: COMn 是 ~/.config/zorvan/dosdevices/comn 链接到的设备</translation>
    </message>
    <message>
        <source>($XDG_CONFIG_HOME/zorvan/... when that variable is set), otherwise</source>
        <translation>(设置了该变量时为 $XDG_CONFIG_HOME/zorvan/...), 否则为</translation>
    </message>
    <message>
        <source>/dev/ttyS&lt;n-1&gt;. For example, to put a USB adapter on COM1:</source>
        <translation>/dev/ttyS&lt;n-1&gt;。例如, 把 USB 适配器映射为 COM1:</translation>
    </message>
    <message>
        <source>A COMn may stand for a network port: the link's target is the URL</source>
        <translation>COMn 也可以代表网络端口: 链接的目标就是 URL</translation>
    </message>
    <message>
        <source>rfc2217:// sets the server's line to 115200 8N1 and checks its replies;</source>
        <translation>rfc2217:// 把服务器的线路设为 115200 8N1 并检查其回复;</translation>
    </message>
    <message>
        <source>socket:// carries bytes only (the server's own line settings apply).</source>
        <translation>socket:// 只传送字节(使用服务器自己的线路设置)。</translation>
    </message>
    <message>
        <source>--list-ports shows what COM1 to COM9 stand for and whether they open, and</source>
        <translation>--list-ports 显示 COM1 到 COM9 代表什么以及能否打开, 还有</translation>
    </message>
    <message>
        <source>the serial devices that no COM port stands for, with the command that maps</source>
        <translation>没有任何 COM 端口代表的串口设备, 以及映射每个设备的</translation>
    </message>
    <message>
        <source>each.</source>
        <translation>命令。</translation>
    </message>
    <message>
        <source>Settings live in ~/.config/zorvan/registry.reg.</source>
        <translation>设置保存在 ~/.config/zorvan/registry.reg 中。</translation>
    </message>
    <message>
        <source>Language: the window, the transcript and the messages are in Chinese when</source>
        <translation>语言: 区域设置为中文时(LANGUAGE、LC_ALL、LC_MESSAGES 和 LANG</translation>
    </message>
    <message>
        <source>the locale is Chinese (the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG</source>
        <translation>中第一个已设置的以 zh 开头), 窗口、传送记录和消息</translation>
    </message>
    <message>
        <source>that is set starts with zh), otherwise in English. A text value</source>
        <translation>都是中文, 否则为英文。设置中的文本值</translation>
    </message>
    <message>
        <source>"LANGUAGE" in the settings (zh or en) overrides the locale, and --lang</source>
        <translation>"LANGUAGE" (zh 或 en) 优先于区域设置, --lang</translation>
    </message>
    <message>
        <source>zh|en overrides both. --lang alone opens the window. Nothing that goes</source>
        <translation>zh|en 又优先于两者。只给 --lang 时打开窗口。线路上</translation>
    </message>
    <message>
        <source>over the line depends on the language; the events' outcome values and</source>
        <translation>传送的内容与语言无关; 事件的结果值和</translation>
    </message>
    <message>
        <source>the exit status do not either.</source>
        <translation>退出状态也与语言无关。</translation>
    </message>
    <message>
        <source>Data files ('#' and '%') live in the folder that holds the zorvan program</source>
        <translation>数据文件('#' 和 '%')放在 zorvan 程序所在的文件夹中,</translation>
    </message>
    <message>
        <source>when that is a folder of your own. An installed program (in a folder you</source>
        <translation>如果那是你自己的文件夹。已安装的程序(在你</translation>
    </message>
    <message>
        <source>cannot write, or under /usr, /opt, /bin or /sbin) uses ~/.local/share/zorvan</source>
        <translation>不能写入的文件夹中, 或在 /usr、/opt、/bin 或 /sbin 下)使用 ~/.local/share/zorvan</translation>
    </message>
    <message>
        <source>($XDG_DATA_HOME/zorvan when that variable is set), made at start. A text</source>
        <translation>(设置了该变量时为 $XDG_DATA_HOME/zorvan), 在启动时创建。设置中的</translation>
    </message>
    <message>
        <source>value "DATADIR" in the settings names another folder; --data-dir overrides</source>
        <translation>文本值 "DATADIR" 可指定另一个文件夹; --data-dir 在一次运行中</translation>
    </message>
    <message>
        <source>both for one run. --data-dir-path prints the folder in use and exits.</source>
        <translation>优先于两者。--data-dir-path 显示正在使用的文件夹并退出。</translation>
    </message>
    <message>
        <source>Cradles: a cradle is the USB socket a serial adapter is plugged into, an</source>
        <translation>底座: 底座是串口适配器所插入的 USB 插口, 即</translation>
    </message>
    <message>
        <source>entry of /dev/serial/by-path ($ZORVAN_CRADLE_DIR names another folder).</source>
        <translation>/dev/serial/by-path 中的一项($ZORVAN_CRADLE_DIR 可指定另一个文件夹)。</translation>
    </message>
    <message>
        <source>Its label names it everywhere a port is named: usb-1.2.3 is root port 1,</source>
        <translation>凡是指定串口的地方都可以用它的标签: usb-1.2.3 表示根端口 1、</translation>
    </message>
    <message>
        <source>hub port 2, hub port 3; -if2 and -port1 follow for a second interface or</source>
        <translation>集线器端口 2、集线器端口 3; 适配器的第二个接口或端口</translation>
    </message>
    <message>
        <source>port of one adapter; a socket on another USB controller than the PC's</source>
        <translation>后面加 -if2 或 -port1; 不在电脑第一个 USB 控制器上的插口</translation>
    </message>
    <message>
        <source>first carries that controller (usb-03:00.0-1.2.3). --port usb-1.2.3 opens</source>
        <translation>带有该控制器(usb-03:00.0-1.2.3)。--port usb-1.2.3 打开</translation>
    </message>
    <message>
        <source>the adapter in that socket, whichever tty it became. --list-ports lists</source>
        <translation>插在该插口中的适配器, 无论它成为哪个 tty。--list-ports 列出</translation>
    </message>
    <message>
        <source>the cradles with their label, device, by-id name, driver and the COM port</source>
        <translation>底座及其标签、设备、by-id 名称、驱动程序和映射到它们的</translation>
    </message>
    <message>
        <source>that maps to them.</source>
        <translation>COM 端口。</translation>
    </message>
    <message>
        <source>--start --serve --cradles serves every cradle there and each one plugged</source>
        <translation>--start --serve --cradles 为现有的每个底座以及之后插入的每个底座</translation>
    </message>
    <message>
        <source>in later, until a signal; an unplugged cradle's station says so and</source>
        <translation>提供服务, 直到收到信号; 拔出的底座的站点会说明这一点, 并在</translation>
    </message>
    <message>
        <source>serves again when the same label comes back. With --events the command</source>
        <translation>同一标签再次出现时恢复服务。带 --events 时, 每次有底座插入</translation>
    </message>
    <message>
        <source>adds a "cradle" event each time one is plugged in or unplugged; the</source>
        <translation>或拔出, 命令都会加一个 "cradle" 事件;</translation>
    </message>
    <message>
        <source>events, the history and the tables name the cradle of each exchange.</source>
        <translation>事件、历史记录和表格都列出每次传送的底座。</translation>
    </message>
    <message>
        <source>--doctor checks this PC and each cradle or port (those of --port, else</source>
        <translation>--doctor 检查本机以及每个底座或串口(--port 给出的, 否则为</translation>
    </message>
    <message>
        <source>every cradle and every mapped COM port): the device is there, this user</source>
        <translation>每个底座和每个已映射的 COM 端口): 设备是否存在, 当前用户</translation>
    </message>
    <message>
        <source>may open it, no other program holds it (and which one does), ModemManager</source>
        <translation>能否打开它, 是否有其他程序占用它(以及是哪个), ModemManager</translation>
    </message>
    <message>
        <source>and brltty leave it alone, its latency timer and low latency. It prints</source>
        <translation>和 brltty 是否不碰它, 其延迟计时器和低延迟。每项发现</translation>
    </message>
    <message>
        <source>one line per finding with the command that fixes it and exits 0 when</source>
        <translation>输出一行, 附上解决它的命令; 没有需要解决的问题时</translation>
    </message>
    <message>
        <source>there is nothing to fix, 1 otherwise.</source>
        <translation>以状态 0 退出, 否则为 1。</translation>
    </message>
    <message>
        <source>no progress on standard error</source>
        <translation>标准错误上不显示进度</translation>
    </message>
    <message>
        <source>folder of the data files for this run</source>
        <translation>本次运行的数据文件夹</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>用法:</translation>
    </message>
    <message>
        <source>Try 'zorvan --help' for more.</source>
        <translation>运行 'zorvan --help' 查看详细用法。</translation>
    </message>
</context>
</TS>
