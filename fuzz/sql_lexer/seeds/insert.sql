0INSERT INTO t VALUES (:"ID_Vente", :[a], ?, 'a
b');
DELETE FROM t