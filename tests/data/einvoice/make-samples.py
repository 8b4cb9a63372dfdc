#!/usr/bin/env python3
"""Writes the small e-invoice samples of this folder: a printed page whose
text holds other dates, an unsigned total, footer numbers and the buyer's
account beside the invoice's own values, with the invoice XML attached as
ZUGFeRD / Factur-X writers attach it. Run from this folder."""

RAM2 = 'urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'
UDT2 = 'urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100'
RAM1 = 'urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12'
UDT1 = 'urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15'


def iban(country, bban):
    digits = ''.join(str(int(c, 36)) for c in bban + country + '00')
    return f'{country}{98 - int(digits) % 97:02d}{bban}'


SELLER_IBAN = iban('DE', '500105170648489890')
BUYER_IBAN = iban('DE', '370400440532013000')
SELLER_CH = iban('CH', '0483000012345678')


def cii2(number, type_code, day, currency, means, taxes, net, tax, gross):
    rows = ''.join(
        f'<ram:ApplicableTradeTax><ram:CalculatedAmount>{a}</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>'
        f'<ram:BasisAmount>{b}</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode>'
        f'<ram:RateApplicablePercent>{r}</ram:RateApplicablePercent></ram:ApplicableTradeTax>\n' for r, b, a in taxes)
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100" xmlns:ram="{RAM2}" xmlns:udt="{UDT2}">
<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
<rsm:ExchangedDocument><ram:ID>{number}</ram:ID><ram:TypeCode>{type_code}</ram:TypeCode>
<ram:IssueDateTime><udt:DateTimeString format="102">{day}</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>
<rsm:SupplyChainTradeTransaction>
<ram:ApplicableHeaderTradeAgreement>
<ram:SellerTradeParty><ram:Name>Kontorhaus Brenner GmbH</ram:Name><ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">DE811569869</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty>
<ram:BuyerTradeParty><ram:Name>Praxis Lindqvist</ram:Name></ram:BuyerTradeParty>
</ram:ApplicableHeaderTradeAgreement>
<ram:ApplicableHeaderTradeDelivery/>
<ram:ApplicableHeaderTradeSettlement>
<ram:InvoiceCurrencyCode>{currency}</ram:InvoiceCurrencyCode>
{means}
{rows}<ram:SpecifiedTradeSettlementHeaderMonetarySummation>
<ram:LineTotalAmount>{net}</ram:LineTotalAmount><ram:TaxBasisTotalAmount>{net}</ram:TaxBasisTotalAmount>
<ram:TaxTotalAmount currencyID="{currency}">{tax}</ram:TaxTotalAmount><ram:GrandTotalAmount>{gross}</ram:GrandTotalAmount>
<ram:DuePayableAmount>{gross}</ram:DuePayableAmount>
</ram:SpecifiedTradeSettlementHeaderMonetarySummation>
</ram:ApplicableHeaderTradeSettlement>
</rsm:SupplyChainTradeTransaction>
</rsm:CrossIndustryInvoice>
'''


def payee(code, account):
    return (f'<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>{code}</ram:TypeCode>'
            f'<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>{account}</ram:IBANID></ram:PayeePartyCreditorFinancialAccount>'
            '</ram:SpecifiedTradeSettlementPaymentMeans>')


def debit(account):
    return ('<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode>'
            f'<ram:PayerPartyDebtorFinancialAccount><ram:IBANID>{account}</ram:IBANID></ram:PayerPartyDebtorFinancialAccount>'
            '</ram:SpecifiedTradeSettlementPaymentMeans>')


def rc10():
    # Version 1.0 as its release candidate wrote it: the element names of
    # the final version under the candidate's namespace and guideline id.
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryDocument xmlns:rsm="urn:ferd:invoice:rc" xmlns:ram="{RAM1}" xmlns:udt="{UDT1}">
<rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:ferd:invoice:rc:comfort</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:SpecifiedExchangedDocumentContext>
<rsm:HeaderExchangedDocument><ram:ID>RC-2013-0042</ram:ID><ram:TypeCode>380</ram:TypeCode>
<ram:IssueDateTime><udt:DateTimeString format="102">20130912</udt:DateTimeString></ram:IssueDateTime></rsm:HeaderExchangedDocument>
<rsm:SpecifiedSupplyChainTradeTransaction>
<ram:ApplicableSupplyChainTradeAgreement>
<ram:SellerTradeParty><ram:Name>Druckerei Vossberg KG</ram:Name><ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">DE136695976</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty>
<ram:BuyerTradeParty><ram:Name>Verein Nordlicht e.V.</ram:Name></ram:BuyerTradeParty>
</ram:ApplicableSupplyChainTradeAgreement>
<ram:ApplicableSupplyChainTradeSettlement>
<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>
<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>31</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>{SELLER_IBAN}</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>
<ram:ApplicableTradeTax><ram:CalculatedAmount currencyID="EUR">13.30</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount currencyID="EUR">70.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:ApplicablePercent>19.00</ram:ApplicablePercent></ram:ApplicableTradeTax>
<ram:SpecifiedTradeSettlementMonetarySummation>
<ram:LineTotalAmount currencyID="EUR">70.00</ram:LineTotalAmount><ram:TaxBasisTotalAmount currencyID="EUR">70.00</ram:TaxBasisTotalAmount>
<ram:TaxTotalAmount currencyID="EUR">13.30</ram:TaxTotalAmount><ram:GrandTotalAmount currencyID="EUR">83.30</ram:GrandTotalAmount>
</ram:SpecifiedTradeSettlementMonetarySummation>
</ram:ApplicableSupplyChainTradeSettlement>
</rsm:SpecifiedSupplyChainTradeTransaction>
</rsm:CrossIndustryDocument>
'''


def pdf(lines, name, xml):
    """One A4 page showing lines in Helvetica, xml attached under name."""
    esc = lambda t: t.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')
    text = 'BT /F1 11 Tf 14 TL 56 780 Td ' + ' '.join(f'({esc(l)}) Tj T*' for l in lines) + ' ET'
    data = xml.encode('utf-8')
    objects = [
        f'<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [({name}) 6 0 R] >> >> /AF [6 0 R] >>',
        '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
        f'<< /Length {len(text)} >>\nstream\n{text}\nendstream',
        '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
        f'<< /Type /Filespec /F ({name}) /UF ({name}) /AFRelationship /Alternative /EF << /F 7 0 R /UF 7 0 R >> >>',
    ]
    out = bytearray(b'%PDF-1.7\n')
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f'{i} 0 obj\n{body}\nendobj\n'.encode('latin-1')
    offsets.append(len(out))
    out += f'7 0 obj\n<< /Type /EmbeddedFile /Subtype /text#2Fxml /Length {len(data)} >>\nstream\n'.encode() + data + b'\nendstream\nendobj\n'
    xref = len(out)
    out += f'xref\n0 {len(offsets) + 1}\n0000000000 65535 f \n'.encode()
    out += b''.join(f'{o:010d} 00000 n \n'.encode() for o in offsets)
    out += f'trailer\n<< /Size {len(offsets) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n'.encode()
    return bytes(out)


FOOTER = ['', 'Kontorhaus Brenner GmbH - capital de 120 000,00 EUR - HRB 48213 - Tel. 040 318 2250']

correction = cii2('RK-2025-017', '384', '20250214', 'CHF', payee('58', SELLER_CH),
                  [('19.00', '-100.00', '-19.00')], '-100.00', '-19.00', '-119.00')
correction_page = ['Kontorhaus Brenner GmbH', 'Lieferdatum: 03.01.2025', 'Rechnungskorrektur Nr. RK-2025-017',
                   'Datum: 14.02.2025', 'Korrektur Beratung 100,00', 'MwSt 19 % 19,00',
                   'Gesamtbetrag CHF 119,00', f'IBAN {SELLER_CH[:4]} {SELLER_CH[4:8]} {SELLER_CH[8:12]} {SELLER_CH[12:16]} {SELLER_CH[16:]}'] + FOOTER

accounts = cii2('2025-0815', '380', '20250306', 'EUR', debit(BUYER_IBAN) + '\n' + payee('58', SELLER_IBAN),
                [('7.00', '200.00', '14.00')], '200.00', '14.00', '214.00')
accounts_page = ['Kontorhaus Brenner GmbH', 'Bestellung vom 02.02.2025', 'Rechnung Nr. 2025-0815 vom 06.03.2025',
                 'Buecher 200,00', 'MwSt 7 % 14,00', 'Gesamtbetrag 214,00 EUR',
                 f'Wir buchen den Betrag von Ihrem Konto IBAN {BUYER_IBAN} ab.'] + FOOTER

debit_only = cii2('2025-0816', '380', '20250307', 'EUR', debit(BUYER_IBAN), [('19.00', '50.00', '9.50')], '50.00', '9.50', '59.50')
debit_only_page = ['Kontorhaus Brenner GmbH', 'Rechnung Nr. 2025-0816 vom 07.03.2025', 'Wartung 50,00', 'MwSt 19 % 9,50',
                   'Gesamtbetrag 59,50 EUR', 'Der Betrag wird per SEPA-Lastschrift eingezogen.', 'Kaeufer-IBAN:', BUYER_IBAN] + FOOTER

with open('cii-debit-only.pdf', 'wb') as f:
    f.write(pdf(debit_only_page, 'factur-x.xml', debit_only))
with open('cii-correction-chf.pdf', 'wb') as f:
    f.write(pdf(correction_page, 'factur-x.xml', correction))
with open('cii-direct-debit.pdf', 'wb') as f:
    f.write(pdf(accounts_page, 'factur-x.xml', accounts))
with open('zugferd-1.0-rc.xml', 'w', encoding='utf-8') as f:
    f.write(rc10())
with open('zugferd-1.0-rc.pdf', 'wb') as f:
    f.write(pdf(['Druckerei Vossberg KG', 'Rechnung RC-2013-0042', 'Leistung bis 30.08.2013', 'Datum 12.09.2013',
                 'Summe 83,30 EUR', 'capital de 120 000,00 EUR'], 'ZUGFeRD-invoice.xml', rc10()))
print(SELLER_IBAN, BUYER_IBAN, SELLER_CH)
