<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>写入没有完成(%1), 原有文件保持不变: 请检查数据文件夹所在的磁盘, 再将手持机重新置于传送界面, 然后按启动。</source>
        <translation>写入没有完成(%1), 原有文件保持不变: 请检查数据文件夹所在的磁盘, 再将手持机重新置于传送界面, 然后按启动。</translation>
    </message>
</context>
</TS>
