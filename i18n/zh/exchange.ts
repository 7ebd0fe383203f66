<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>code download</source>
        <translation>代码下载</translation>
    </message>
    <message>
        <source>data download</source>
        <translation>数据下载</translation>
    </message>
    <message>
        <source>data upload</source>
        <translation>数据上传</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>erasing</source>
        <translation>擦除</translation>
    </message>
    <message>
        <source>sending</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>receiving</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>probing</source>
        <translation>探测中</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>sector %1 of %2</source>
        <translation>第 %1/%2 扇区</translation>
    </message>
    <message>
        <source>block %1/%2</source>
        <translation>第 %1/%2 块</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>received</source>
        <translation>已接收</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes in %4 s</source>
        <translation>%1 %2/%3 字节, 用时 %4 秒</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes in %4 s, %5 on average</source>
        <translation>%1 %2/%3 字节, 用时 %4 秒, 平均 %5</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes (%4 blocks of %5) in %6 s</source>
        <translation>%1 %2/%3 字节(%4 块, 每块 %5), 用时 %6 秒</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes (%4 blocks of %5) in %6 s, %7 on average</source>
        <translation>%1 %2/%3 字节(%4 块, 每块 %5), 用时 %6 秒, 平均 %7</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes (1 block of %4) in %5 s</source>
        <translation>%1 %2/%3 字节(1 块, 每块 %4), 用时 %5 秒</translation>
    </message>
    <message>
        <source>%1 %2 of %3 bytes (1 block of %4) in %5 s, %6 on average</source>
        <translation>%1 %2/%3 字节(1 块, 每块 %4), 用时 %5 秒, 平均 %6</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>before the exchange began</source>
        <translation>(传送开始之前)</translation>
    </message>
    <message>
        <source>while opening the port and probing the handheld</source>
        <translation>(打开串口并探测手持机时)</translation>
    </message>
    <message>
        <source>during the %1, before any data moved</source>
        <translation>(%1, 尚未传送数据)</translation>
    </message>
    <message>
        <source>during the code download, while erasing sector %1 of %2</source>
        <translation>(代码下载, 擦除第 %1/%2 扇区时)</translation>
    </message>
    <message>
        <source>during the %1, with %2 of %3 bytes %4</source>
        <translation>(%1, %4 %2/%3 字节)</translation>
    </message>
    <message>
        <source>during the %1, while storing the file</source>
        <translation>(%1, 保存文件时)</translation>
    </message>
    <message>
        <source>after the exchange ended</source>
        <translation>(传送结束之后)</translation>
    </message>
    <message>
        <source>%1 done, %2 failed</source>
        <translation>完成 %1, 失败 %2</translation>
    </message>
    <message>
        <source>%1 done, %2 failed, %3 interrupted</source>
        <translation>完成 %1, 失败 %2, 中断 %3</translation>
    </message>
    <message>
        <source>zorvan: the record of this exchange cannot be written (%1); going on without it</source>
        <translation>zorvan: 无法写入这次传送的记录(%1); 不记录, 继续进行</translation>
    </message>
</context>
</TS>
