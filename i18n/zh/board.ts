<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>zorvan: the station on %1 did not stop within %2 s: ended hard</source>
        <translation>zorvan: %1 上的站点 %2 秒内没有停止, 已强行结束</translation>
    </message>
</context>
</TS>
