import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
tags = ['FITID','TRNTYPE','TRNAMT','SIC','PAYEEID','NAME','MEMO','CHECKNUM','DTPOSTED']
for st in root.iter('STMTTRN'):
    vals = []
    for tag in tags:
        e = st.find(tag)
        vals.append('' if e is None or e.text is None else ' '.join(e.text.split()))
    sys.stdout.buffer.write(('\x1f'.join(vals) + '\n').encode('utf-8'))
