<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>zorvan</name>
    <message>
        <source>手持机与计算机的通讯程序 </source>
        <translation>Handheld and PC Transfer </translation>
    </message>
    <message>
        <source>关于通讯程序 </source>
        <translation>About the Transfer Program </translation>
    </message>
    <message>
        <source>手持机与PC通讯程序 V1.0</source>
        <translation>Handheld and PC Transfer V1.0</translation>
    </message>
    <message>
        <source>串口下载固件与收发数据文件</source>
        <translation>Firmware and data over a serial line</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>数据传送剩余字节数</source>
        <translation>Bytes left to transfer</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>目标代码文件</source>
        <translation>Object code files</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>还原(&amp;R)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>移动(&amp;M)</source>
        <translation>&amp;Move</translation>
    </message>
    <message>
        <source>大小(&amp;S)</source>
        <translation>&amp;Size</translation>
    </message>
    <message>
        <source>最小化(&amp;N)</source>
        <translation>Mi&amp;nimize</translation>
    </message>
    <message>
        <source>最大化(&amp;X)</source>
        <translation>Ma&amp;ximize</translation>
    </message>
    <message>
        <source>关闭(&amp;C)&#x9;Alt+F4</source>
        <translation>&amp;Close&#x9;Alt+F4</translation>
    </message>
    <message>
        <source>关于 zorvan(&amp;A)...</source>
        <translation>&amp;About zorvan...</translation>
    </message>
    <message>
        <source>手持机无应答!</source>
        <translation>No answer from the handheld!</translation>
    </message>
    <message>
        <source>代码文件正在下载......</source>
        <translation>Downloading firmware......</translation>
    </message>
    <message>
        <source>数据文件正在下载......</source>
        <translation>Downloading data file......</translation>
    </message>
    <message>
        <source>数据文件正在上传......</source>
        <translation>Uploading data file......</translation>
    </message>
    <message>
        <source>代码下载成功!</source>
        <translation>Firmware download succeeded!</translation>
    </message>
    <message>
        <source>数据文件下载成功</source>
        <translation>Data file download succeeded</translation>
    </message>
    <message>
        <source>数据文件上传成功</source>
        <translation>Data file upload succeeded</translation>
    </message>
    <message>
        <source>通讯出错(80)</source>
        <translation>Communication error (80)</translation>
    </message>
    <message>
        <source>通讯出错(&gt;)</source>
        <translation>Communication error (&gt;)</translation>
    </message>
    <message>
        <source>通讯出错(a)</source>
        <translation>Communication error (a)</translation>
    </message>
    <message>
        <source>通讯出错(00&gt;)</source>
        <translation>Communication error (00&gt;)</translation>
    </message>
    <message>
        <source>通讯出错(BDTM.)</source>
        <translation>Communication error (BDTM.)</translation>
    </message>
    <message>
        <source>通讯出错(OK_g)</source>
        <translation>Communication error (OK_g)</translation>
    </message>
    <message>
        <source>通讯出错(l)!</source>
        <translation>Communication error (l)!</translation>
    </message>
    <message>
        <source>通讯出错(s)!</source>
        <translation>Communication error (s)!</translation>
    </message>
    <message>
        <source>通讯出错(w)</source>
        <translation>Communication error (w)</translation>
    </message>
    <message>
        <source>通讯有误(s)!</source>
        <translation>Unexpected answer (s)!</translation>
    </message>
    <message>
        <source>%1通讯有误(s)!</source>
        <translation>Unexpected answer %1 (s)!</translation>
    </message>
    <message>
        <source>通讯超时(s)</source>
        <translation>Communication timed out (s)</translation>
    </message>
    <message>
        <source>接收超时(s)</source>
        <translation>Receive timed out (s)</translation>
    </message>
    <message>
        <source>校验出错(s)</source>
        <translation>Check failed (s)</translation>
    </message>
    <message>
        <source>校验出错(s)!</source>
        <translation>Check failed (s)!</translation>
    </message>
    <message>
        <source>数据长度校验出错(g)</source>
        <translation>Data length check failed (g)</translation>
    </message>
    <message>
        <source>文件名校验出错(n)</source>
        <translation>File name check failed (n)</translation>
    </message>
    <message>
        <source>文件长度大于接收缓冲!</source>
        <translation>File is larger than the receive buffer!</translation>
    </message>
    <message>
        <source>文件太大,无法下传!</source>
        <translation>File too large to download!</translation>
    </message>
    <message>
        <source>读文件错误!</source>
        <translation>Error reading the file!</translation>
    </message>
    <message>
        <source>打开文件%1失败!</source>
        <translation>Cannot open file %1!</translation>
    </message>
    <message>
        <source>写文件%1失败!</source>
        <translation>Cannot write file %1!</translation>
    </message>
    <message>
        <source>串口设备已断开: %1</source>
        <translation>Serial device disconnected: %1</translation>
    </message>
    <message>
        <source>无法打开文件</source>
        <translation>Cannot open file</translation>
    </message>
    <message>
        <source>文件中找不到入口地址!</source>
        <translation>No entry address in the file!</translation>
    </message>
    <message>
        <source>内存不够,</source>
        <translation>Not enough memory,</translation>
    </message>
    <message>
        <source>请关闭其它程序再试!</source>
        <translation>close other programs and try again!</translation>
    </message>
    <message>
        <source>打开串口失败!</source>
        <translation>Cannot open the serial port!</translation>
    </message>
    <message>
        <source>串口不存在,或其他程序正在使用该串口!</source>
        <translation>The port does not exist, or another program is using it!</translation>
    </message>
    <message>
        <source>GetCommState失败!</source>
        <translation>GetCommState failed!</translation>
    </message>
    <message>
        <source>SetCommState失败!</source>
        <translation>SetCommState failed!</translation>
    </message>
    <message>
        <source>SetCommMask失败!</source>
        <translation>SetCommMask failed!</translation>
    </message>
    <message>
        <source>SetCommTimeouts失败!</source>
        <translation>SetCommTimeouts failed!</translation>
    </message>
    <message>
        <source>未选择串口。</source>
        <translation>No serial port chosen.</translation>
    </message>
    <message>
        <source>%1: 不是串口名(应为 COM1 至 COM9、设备路径,或 rfc2217://主机:端口、socket://主机:端口)。</source>
        <translation>%1: not a port name (use COM1 to COM9, a device path, rfc2217://HOST:PORT or socket://HOST:PORT).</translation>
    </message>
    <message>
        <source>%1设备不存在。</source>
        <translation>%1the device does not exist.</translation>
    </message>
    <message>
        <source>%1设备不存在。把 USB 串口适配器映射为%2: %3</source>
        <translation>%1the device does not exist. To map a USB serial adapter to %2: %3</translation>
    </message>
    <message>
        <source>%1没有使用该设备的权限。请把用户加入 dialout 组(%2),重新登录后再试。</source>
        <translation>%1no permission to use the device. Add the user to the dialout group (%2), log in again and retry.</translation>
    </message>
    <message>
        <source>%1设备已被其他程序占用。</source>
        <translation>%1the device is in use by another program.</translation>
    </message>
    <message>
        <source>%1不是串口设备。</source>
        <translation>%1not a serial device.</translation>
    </message>
    <message>
        <source>手持机通讯站点</source>
        <translation>Handheld Stations</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>等待手持机</source>
        <translation>Waiting for a handheld</translation>
    </message>
    <message>
        <source>擦除中</source>
        <translation>Erasing</translation>
    </message>
    <message>
        <source>发送中</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>接收中</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Lost</translation>
    </message>
    <message>
        <source>连续服务</source>
        <translation>Keep serving</translation>
    </message>
    <message>
        <source>每个站点传输结束后继续等待下一台手持机, 每隔一段时间发送一个回车探测; 不在传输界面的手持机可能把它当作按键</source>
        <translation>After each exchange every station waits for the next handheld, probing with a carriage return at an interval; a handheld that is not in its transfer screen may take it as a key press</translation>
    </message>
    <message>
        <source>全部启动</source>
        <translation>Start all</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>最近结果</source>
        <translation>Last outcome</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>符号文件: %1</source>
        <translation>Symbol map: %1</translation>
    </message>
    <message>
        <source>符号文件: %1 (不存在)</source>
        <translation>Symbol map: %1 (missing)</translation>
    </message>
    <message>
        <source>%1 (设备不存在)</source>
        <translation>%1 (no such device)</translation>
    </message>
    <message>
        <source>代码下载</source>
        <translation>Firmware download</translation>
    </message>
    <message>
        <source>数据下载</source>
        <translation>Data download</translation>
    </message>
    <message>
        <source>数据上传</source>
        <translation>Data upload</translation>
    </message>
    <message>
        <source>正在探测手持机...</source>
        <translation>Probing the handheld...</translation>
    </message>
    <message>
        <source>%1: 准备中</source>
        <translation>%1: preparing</translation>
    </message>
    <message>
        <source>擦除闪存 第 %1/%2 扇区  %3%  剩余时间 %4</source>
        <translation>Erasing flash sector %1/%2  %3%  %4 left</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>%1  %2%  %3/%4 字节  剩余时间 %5</source>
        <translation>%1  %2%  %3/%4 bytes  %5 left</translation>
    </message>
    <message>
        <source>正在保存文件...</source>
        <translation>Saving the file...</translation>
    </message>
    <message>
        <source>传送已停止: %1</source>
        <translation>Transfer stopped: %1</translation>
    </message>
    <message>
        <source>探测手持机时</source>
        <translation>while probing the handheld</translation>
    </message>
    <message>
        <source>%1, 尚未传送数据</source>
        <translation>%1, no data moved yet</translation>
    </message>
    <message>
        <source>%1, 擦除第 %2/%3 扇区时</source>
        <translation>%1, while erasing sector %2/%3</translation>
    </message>
    <message>
        <source>%1, 已发送 %2/%3 字节</source>
        <translation>%1, %2/%3 bytes sent</translation>
    </message>
    <message>
        <source>%1, 已接收 %2/%3 字节</source>
        <translation>%1, %2/%3 bytes received</translation>
    </message>
    <message>
        <source>%1, 保存文件时</source>
        <translation>%1, while saving the file</translation>
    </message>
    <message>
        <source>%1 未映射, 即 %2。手持机接在 USB 串口适配器上时, 先映射: %3</source>
        <translation>%1 is not mapped; it means %2. If the handheld is on a USB serial adapter, map it first: %3</translation>
    </message>
    <message>
        <source>%1 上无应答: 请将手持机置于传送界面, 然后按启动。</source>
        <translation>No answer on %1: put the handheld in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>数据文件夹 %1 中没有文件 %2。</source>
        <translation>The data folder %1 has no file %2.</translation>
    </message>
    <message>
        <source>文件框为空: 请先用&quot;浏览...&quot;选择固件映像文件(*.bin)。</source>
        <translation>The file box is empty: choose a firmware image (*.bin) with &quot;Browse...&quot; first.</translation>
    </message>
    <message>
        <source>缺少符号表文件(入口地址从中读取), 可用 nm 生成:</source>
        <translation>The symbol map (the entry address is read from it) is missing; nm makes one:</translation>
    </message>
</context>
</TS>
