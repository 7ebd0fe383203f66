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
        <translation>Firmware image</translation>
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
        <source>%1 未映射: %2 后面没有可用的串口(或只有 root 能用)。把 USB 串口适配器映射为%3: %4</source>
        <translation>%1 is not mapped: %2 has no serial port behind it that you may use (or only root may). To map a USB serial adapter to %3: %4</translation>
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
        <source>%1是一个套接字(socket), 不是串口设备。</source>
        <translation>%1a socket, not a serial device.</translation>
    </message>
    <message>
        <source>%1是一个套接字(socket), 不是串口设备。请把%2映射到串口设备: %3</source>
        <translation>%1a socket, not a serial device. Map %2 to a serial device: %3</translation>
    </message>
    <message>
        <source>%1符号链接绕成了循环, 找不到设备。</source>
        <translation>%1its symbolic links go round in a loop: no device is found.</translation>
    </message>
    <message>
        <source>%1符号链接绕成了循环, 找不到设备。请把%2映射到串口设备: %3</source>
        <translation>%1its symbolic links go round in a loop: no device is found. Map %2 to a serial device: %3</translation>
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
        <source>数据文件夹 %1 中没有文件 %2: 请把文件放进该文件夹, 或在手持机上选择其他文件。</source>
        <translation>The data folder %1 has no file %2: put the file there, or choose another file on the handheld.</translation>
    </message>
    <message>
        <source>文件框为空: 请先用&quot;浏览...&quot;选择固件映像文件(*.bin)。</source>
        <translation>The file box is empty: choose a firmware image (*.bin) with &quot;Browse...&quot; first.</translation>
    </message>
    <message>
        <source>缺少符号表文件(入口地址从中读取), 可用 nm 生成:</source>
        <translation>The symbol map (the entry address is read from it) is missing; nm makes one:</translation>
    </message>
    <message>
        <source>手持机发来的文件名未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The file name from the handheld failed its check (noise on the line?): check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机要的文件名为空或指向数据文件夹之外, 已拒绝: 请在手持机上选择数据文件夹中的文件。</source>
        <translation>The name the handheld asked for is empty or leads outside the data folder, so it was refused: choose a file of the data folder on the handheld.</translation>
    </message>
    <message>
        <source>数据文件夹 %1 不存在或无法使用: 请另选数据文件夹(DATADIR 设置或 --data-dir)。</source>
        <translation>The data folder %1 does not exist or cannot be used: choose another (the DATADIR setting or --data-dir).</translation>
    </message>
    <message>
        <source>数据文件夹中有 %1, 但无法读取: 请确认它是普通文件并且可读。</source>
        <translation>%1 is in the data folder but cannot be read: make sure it is a plain file that may be read.</translation>
    </message>
    <message>
        <source>数据文件超过 %1 字节, 无法告知手持机其长度: 请换用较小的文件。</source>
        <translation>The data file has more than %1 bytes, too many to tell the handheld: use a smaller file.</translation>
    </message>
    <message>
        <source>数据文件没能按其长度完整读出(也许正被其他程序改写): 请等文件写完, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The data file did not read back at its length (another program may be writing it): wait until it is complete, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机放不下这个 %1 字节的文件: 请换用较小的文件, 或在手持机上选择其他文件。</source>
        <translation>The handheld has no room for this file of %1 bytes: use a smaller file, or choose another on the handheld.</translation>
    </message>
    <message>
        <source>手持机没有接受文件长度: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not accept the file's length: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有回应开始传送的命令: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not answer the command to start: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有确认收到数据块: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not acknowledge a data block: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机收到的数据块未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>A data block failed its check on the handheld (noise on the line?): check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机对数据块的应答无法识别: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld's answer to a data block was not understood: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有说明要覆盖还是追加文件: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not say whether to replace or extend the file: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机发来的数据长度未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The data length from the handheld failed its check (noise on the line?): check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有确认开始上传: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not confirm the start of the upload: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机中途停止发送, 电脑上的文件没有改动: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld stopped sending midway, and no file on this PC was changed: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>收到的数据块未通过校验(线路受干扰?), 电脑上的文件没有改动: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>A data block failed its check (noise on the line?), and no file on this PC was changed: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>数据文件夹所在的磁盘已满, 写入没有完成, 原有文件保持不变: 请腾出空间, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The disk of the data folder is full, so writing did not complete, and the file stays as it was: free some space, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>写入没有完成(%1), 原有文件保持不变: 请检查数据文件夹所在的磁盘, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>Writing did not complete (%1), and the file stays as it was: check the disk of the data folder, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>这个文件名不能在电脑上使用(为空、在数据文件夹之外或是程序自己的文件), 已拒绝: 请在手持机上换一个文件名。</source>
        <translation>This name cannot be used on the PC (it is empty, outside the data folder or one of the program's own files), so it was refused: use another name on the handheld.</translation>
    </message>
    <message>
        <source>无法在数据文件夹 %1 中写入 %2: 请确认文件夹存在并且可写, 或在手持机上换一个文件名。</source>
        <translation>Cannot write %2 in the data folder %1: make sure the folder exists and may be written, or use another name on the handheld.</translation>
    </message>
    <message>
        <source>请检查路径和读取权限, 或用&quot;浏览...&quot;选择其他映像。</source>
        <translation>Check the path and the permission to read it, or choose another image with &quot;Browse...&quot;.</translation>
    </message>
    <message>
        <source>映像超过 %1 字节(1 MiB), 闪存装不下: 请选择其他映像。</source>
        <translation>The image is over %1 bytes (1 MiB), more than the flash holds: choose another image.</translation>
    </message>
    <message>
        <source>映像文件 %1 没能完整读出: 请检查该文件, 或选择其他映像。</source>
        <translation>The image %1 could not be read whole: check the file, or choose another image.</translation>
    </message>
    <message>
        <source>符号表 %1 没能完整读出: 请检查该文件, 或用 nm 重新生成。</source>
        <translation>The symbol map %1 could not be read whole: check the file, or make it again with nm.</translation>
    </message>
    <message>
        <source>符号表中没有 %1 的行(形如 &quot;0003f0c8 T %2&quot;): 请用 nm 从生成映像的程序重新生成符号表。</source>
        <translation>The symbol map has no line for %1 (such as &quot;0003f0c8 T %2&quot;): make it again with nm from the program the image was built from.</translation>
    </message>
    <message>
        <source>手持机没有确认擦除闪存第 %1/%2 扇区, 固件可能已经损坏: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动重新下载。</source>
        <translation>The handheld did not confirm erasing flash sector %1/%2, so its firmware may be damaged: check the cable, put the handheld back in its transfer screen, then press Start to download again.</translation>
    </message>
    <message>
        <source>闪存已擦除, 但手持机没有给出提示符; 固件必须重新下载: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The flash is erased but the handheld gave no prompt; the firmware must be downloaded again: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有接受第 %1/%2 块代码; 固件不完整, 必须重新下载: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not take code block %1/%2; the firmware is incomplete and must be downloaded again: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有确认第 %1/%2 块代码的校验(线路受干扰?); 固件不完整, 必须重新下载: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not confirm the check of code block %1/%2 (noise on the line?); the firmware is incomplete and must be downloaded again: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没能把第 %1/%2 块代码写入闪存; 固件不完整, 必须重新下载: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld could not write code block %1/%2 to its flash; the firmware is incomplete and must be downloaded again: check the cable, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>无法读取 %1 的线路设置: 请检查设备, 或选择其他串口。</source>
        <translation>Cannot read the line settings of %1: check the device, or choose another port.</translation>
    </message>
    <message>
        <source>%1 不接受 115200 bit/s、8 位数据、无校验、1 位停止位且无流控制的设置: 请选择其他串口或适配器。</source>
        <translation>%1 does not take 115200 bit/s, 8 data bits, no parity, 1 stop bit and no flow control: choose another port or adapter.</translation>
    </message>
    <message>
        <source>无法设置 %1 的接收事件: 请检查设备, 或选择其他串口。</source>
        <translation>Cannot set the receive events of %1: check the device, or choose another port.</translation>
    </message>
    <message>
        <source>无法设置 %1 的读写超时; 串口暂时保持打开, 下次按启动时重新打开: 请检查设备, 然后按启动。</source>
        <translation>Cannot set the read and write time-outs of %1; the port stays open until the next Start opens it anew: check the device, then press Start.</translation>
    </message>
    <message>
        <source>手持机中的固件已不完整, 必须重新下载: 请将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld's firmware is now incomplete and must be downloaded again: put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机中的固件已不完整, 必须重新下载: 请重新接好串口线或适配器, 将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld's firmware is now incomplete and must be downloaded again: reconnect the cable or adapter, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有收到完整的文件, 必须重新下载: 请将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not get the whole file and must load it again: put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>手持机没有收到完整的文件, 必须重新下载: 请重新接好串口线或适配器, 将手持机重新置于传送界面, 然后按启动。</source>
        <translation>The handheld did not get the whole file and must load it again: reconnect the cable or adapter, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>电脑上的文件没有改动, 必须重新上传: 请将手持机重新置于传送界面, 然后按启动。</source>
        <translation>No file on this PC was changed, and the file must be uploaded again: put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>电脑上的文件没有改动, 必须重新上传: 请重新接好串口线或适配器, 将手持机重新置于传送界面, 然后按启动。</source>
        <translation>No file on this PC was changed, and the file must be uploaded again: reconnect the cable or adapter, put the handheld back in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>还没有传送任何数据: 请重新接好串口线或适配器, 将手持机置于传送界面, 然后按启动。</source>
        <translation>Nothing was transferred yet: reconnect the cable or adapter, put the handheld in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>还没有传送任何数据: 需要时请将手持机置于传送界面, 然后按启动。</source>
        <translation>Nothing was transferred yet: when ready, put the handheld in its transfer screen, then press Start.</translation>
    </message>
    <message>
        <source>映像文件在选定后已改动, 不能下传!</source>
        <translation>The image changed since it was chosen; it is not downloaded!</translation>
    </message>
    <message>
        <source>选定时 SHA-256 为 %1, 现在为 %2: 请重新选择映像, 或重新启动命令。</source>
        <translation>Its SHA-256 was %1 when it was chosen and is %2 now: choose the image again, or start the command again.</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>SHA-256 %1, %2 字节</source>
        <translation>SHA-256 %1, %2 bytes</translation>
    </message>
    <message>
        <source>详情...</source>
        <translation>Details...</translation>
    </message>
    <message>
        <source>成功率</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>跟随底座</source>
        <translation>Follow cradles</translation>
    </message>
    <message>
        <source>为 %1 中的每个底座显示一行, 包括以后插入的; 底座拔出时该行变灰, 插回时继续服务</source>
        <translation>A row for each cradle in %1, also those plugged in later; a cradle's row greys when it is unplugged and serves again when it is plugged back in</translation>
    </message>
    <message>
        <source>已拔出</source>
        <translation>Unplugged</translation>
    </message>
    <message>
        <source>今日全部: 完成 %1, 失败 %2, 成功率 %3</source>
        <translation>All stations today: %1 done, %2 failed, %3 succeeded</translation>
    </message>
    <message>
        <source>看板打开以来全部 (运行记录不可用): 完成 %1, 失败 %2, 成功率 %3</source>
        <translation>All stations since the board opened (no run records): %1 done, %2 failed, %3 succeeded</translation>
    </message>
    <message>
        <source>没有运行数据库</source>
        <translation>No run database</translation>
    </message>
    <message>
        <source>今日: 完成 %1, 失败 %2, 中断 %3</source>
        <translation>Today: %1 done, %2 failed, %3 interrupted</translation>
    </message>
    <message>
        <source>看板打开以来: 完成 %1, 失败 %2, 中断 %3</source>
        <translation>Since the board opened: %1 done, %2 failed, %3 interrupted</translation>
    </message>
    <message>
        <source>底座已拔出, 插回后继续</source>
        <translation>The cradle is unplugged; its station goes on when it is plugged back in</translation>
    </message>
    <message>
        <source>无法跟随 %1 中的底座: %2</source>
        <translation>Cannot follow the cradles in %1: %2</translation>
    </message>
    <message>
        <source>操作员已停止</source>
        <translation>Stopped by the operator</translation>
    </message>
    <message>
        <source>操作员已停止: %1</source>
        <translation>Stopped by the operator: %1</translation>
    </message>
    <message>
        <source>传送被中断: %1</source>
        <translation>Interrupted: %1</translation>
    </message>
    <message>
        <source>无此串口: %1</source>
        <translation>No such port: %1</translation>
    </message>
    <message>
        <source>无法读取映像文件或其符号表</source>
        <translation>The image or its symbol map cannot be read</translation>
    </message>
    <message>
        <source>站点意外结束</source>
        <translation>The station ended unexpectedly</translation>
    </message>
    <message>
        <source>串口: %1</source>
        <translation>Port: %1</translation>
    </message>
    <message>
        <source>设备: %1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>状态: %1</source>
        <translation>State: %1</translation>
    </message>
    <message>
        <source>最近结果: %1</source>
        <translation>Last outcome: %1</translation>
    </message>
    <message>
        <source>最近映像: SHA-256 %1, %2 字节</source>
        <translation>Last image: SHA-256 %1, %2 bytes</translation>
    </message>
    <message>
        <source>站点输出:</source>
        <translation>What the station wrote:</translation>
    </message>
</context>
</TS>
